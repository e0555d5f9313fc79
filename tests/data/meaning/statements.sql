-- Statements of the regression kind, each sent to a real PostgreSQL server
-- as it is and laid out, which must give the same rows or the same error.
-- A line "-- ====" ends each statement; a statement may hold several, and
-- some are broken on purpose.
select id, name from customers where region = 2 order by id limit 5
-- ====
select c.id, c.name, r.name as region from customers c join regions r on r.id = c.region where c.id < 8 order by c.id
-- ====
select c.id,c.name,r.name from customers c,regions r where r.id=c.region and c.flag=1 order by 1
-- ====
select o.id, o.total, c.name from orders o, customers c where o.customer_id = c.id and o.total > (select avg(total) from orders where placed > '2025-09-01') order by o.total desc, o.id limit 7
-- ====
select c.id, count(o.id) n, sum(o.total) from customers c left join orders o on o.customer_id = c.id and o.status = 'late' group by c.id having count(o.id) > 2 order by c.id
-- ====
select c.id, o.id from customers c left outer join orders o on o.customer_id = c.id and o.total > 1900 where c.id between 10 and 14 order by 1, 2
-- ====
select r.name, c.id from regions r right join customers c on c.region = r.id where c.id in (1, 2, 3) order by 2
-- ====
select r.id, c.id from regions r full join customers c on c.region = r.id and c.id < 3 order by 1, 2 nulls first limit 6
-- ====
select r.name, v.customer_id from regions r cross join vip v where v.customer_id < 12 order by 1, 2
-- ====
select * from regions natural join (select 1 as id, 'x' as extra) s
-- ====
select * from t join u using (a) order by a
-- ====
select t.a, x.n from t, lateral (select count(*) n from u where u.a <= t.a) x where t.a < 6 order by t.a
-- ====
select t.a, x.k from t left join lateral (select k from u where u.a = t.a limit 1) x on true order by t.a limit 8
-- ====
select a.id, b.id from orders a join (items i join orders b on b.id = i.order_id) on a.id = i.order_id where a.id < 3 order by 1, 2, i.line
-- ====
select distinct status from orders order by status
-- ====
select distinct on (customer_id) customer_id, id, total from orders order by customer_id, total desc, id limit 10
-- ====
select all region from customers order by region limit 3
-- ====
select count(*), count(distinct status), min(placed), max(total), round(avg(total), 3) from orders
-- ====
select status, count(*) filter (where total > 1000) as big, count(*) from orders group by status order by status
-- ====
select percentile_cont(0.5) within group (order by total) as median, mode() within group (order by status) from orders
-- ====
select string_agg(name, ', ' order by name desc) from regions
-- ====
select array_agg(id order by id) from vip
-- ====
select region, flag, count(*) from customers group by rollup (region, flag) order by region nulls last, flag nulls last
-- ====
select region, flag, count(*) from customers group by cube (region, flag) order by 1 nulls first, 2 nulls first
-- ====
select region, flag, count(*) from customers group by grouping sets ((region), (flag), ()) order by 1, 2
-- ====
select o_year, sum(case when nation = 'NATION3' then volume else 0 end) / sum(volume) as mkt_share from ( select extract(year from o.placed) as o_year, i.price * (1 - 0.1) as volume, n2.n_name as nation from items i, orders o, customers c, nation n1, nation n2, regions r where i.order_id = o.id and o.customer_id = c.id and c.region = n1.n_regionkey and n1.n_regionkey = r.id and r.name = 'east' and n2.n_nationkey = c.id % 25 and o.placed between date '2025-06-01' and date '2026-06-30' and i.product like 'product 1%' ) as all_nations group by o_year order by o_year
-- ====
select id, case when total > 1500 then 'large' when total > 500 then 'medium' else 'small' end as size from orders order by id limit 9
-- ====
select id, case status when 'open' then 1 when 'late' then 2 else 0 end from orders where id < 6 order by id
-- ====
select id, case when total > 1000 and status in ('late', 'open') then 'large-priority' when total > 100 then 'large' else 'small' end as size, sum(total) over (partition by status, customer_id order by placed rows between unbounded preceding and current row) as running from orders where customer_id < 3 order by id
-- ====
select case when a > 10 then case when a > 15 then 'x' else 'y' end else 'z' end, a from t order by a
-- ====
select sum(case when flag is null then 1 else 0 end), sum(case when flag = 1 then 1 end) from customers
-- ====
select case when 1 = 1 then 'one' end, case 'a' when 'b' then 1 end
-- ====
select id, row_number() over (partition by region order by created desc) as rank from customers order by rank, id limit 10
-- ====
select id, total, rank() over w, dense_rank() over w, lag(total) over w, lead(total, 2, 0) over w from orders where customer_id = 7 window w as (order by total) order by id
-- ====
select customer_id, placed, sum(total) over (partition by customer_id order by placed range between unbounded preceding and current row) from orders where customer_id in (4, 5) order by 1, 2
-- ====
select id, avg(total) over (order by id rows between 2 preceding and 2 following) from orders where id <= 10 order by id
-- ====
select id, count(*) over (), first_value(id) over (order by total desc), last_value(id) over (order by id groups between current row and unbounded following) from orders where id < 6 order by id
-- ====
select id, ntile(3) over (order by id), percent_rank() over (order by total), cume_dist() over (order by total) from orders where id < 8 order by id
-- ====
select kind, sum(id) filter (where day > '2026-11-25') over (partition by kind) from events where kind < 103 order by kind, id
-- ====
with recent as (select customer_id, sum(total) as spent, count(*) n from orders where placed > date '2026-01-01' - interval '30 days' group by customer_id having count(*) > 2) select c.id, c.name, coalesce(r.spent, 0) as spent, case when r.spent > 3000 then 'gold' when r.spent > 1000 then 'silver' else 'none' end as tier, row_number() over (partition by c.region order by r.spent desc nulls last, c.id) as rank from customers c left join recent r on r.customer_id = c.id and c.active inner join regions g on g.id = c.region where c.created < '2026-01-01' and (c.flag = 1 or c.flag is null) and c.id in (select customer_id from vip) order by rank, c.name limit 100
-- ====
with a as (select 1 x), b as (select x + 1 y from a) select * from a, b
-- ====
with recursive n(i) as (select 1 union all select i + 1 from n where i < 10) select sum(i) from n
-- ====
with recursive tree as (select id, 0 as depth from regions where id = 1 union all select r.id, t.depth + 1 from regions r join tree t on r.id = t.id + 1) select * from tree order by id
-- ====
with m as materialized (select id from orders where total > 1900) select count(*) from m
-- ====
with m as not materialized (select * from t) select a from m where a = 3
-- ====
with moved as (delete from vip where customer_id > 50 returning customer_id) select count(*) from moved
-- ====
with up as (update accounts set balance = balance + 1 where owner = 'ann' returning balance) select * from up
-- ====
with ins as (insert into u values (99, 'new') returning *) select a, k from ins
-- ====
with x as (select 1 as a) , y as ( select 2 as b ) select a, b from x cross join y
-- ====
WITH totals AS (SELECT customer_id, SUM(total) AS s FROM orders GROUP BY customer_id) SELECT MAX(s), MIN(s) FROM totals
-- ====
with w (a, b) as (values (1, 'x'), (2, 'y')) select * from w order by a desc
-- ====
select id from customers where id in (select customer_id from vip) and exists (select 1 from orders o where o.customer_id = customers.id and o.status = 'late') order by id
-- ====
select id from customers c where not exists (select 1 from orders o where o.customer_id = c.id) order by id
-- ====
select (select max(total) from orders), (select count(*) from (select 1 from t) s)
-- ====
select a, (select k from u where u.a = t.a) from t where a < 5 order by a
-- ====
select * from (select * from (select * from (select a from t where a < 4) x) y) z order by a
-- ====
select a from t where a > all (select a from u where a < 8) and a < any (select a from u) order by a
-- ====
select array(select a from u order by a limit 3)
-- ====
select id from orders where (customer_id, status) in (select customer_id, 'late' from vip) order by id limit 5
-- ====
select * from t where a in (1, 2) and b not in ('b1', 'x') or d is null order by a
-- ====
select * from events where kind in (101,102,103,104,105,106,107,108,109,110,111,112,113,114,115,116,117,118,119,120,121,122,123,124,125,126,127,128,129,130,131,132,133,134,135,136,137,138,139,140) and day >= '2026-12-01' order by id
-- ====
select id from events where kind not in (100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142) order by id
-- ====
select name from regions where name in ('north', 'east', 'a very long region name that does not exist anywhere at all', 'another one that is long enough to break', 'west') order by 1
-- ====
select id from orders where id < 5 union select customer_id from vip where customer_id < 20 order by 1
-- ====
select id from orders where id < 3 union all select id from orders where id < 3 order by 1
-- ====
(select a from t where a < 3) union (select a from u where a < 6) order by 1
-- ====
select a from t intersect select a from u order by a
-- ====
select a from t except select a from u order by a
-- ====
select a from t where a < 4 except all select 2 union select 100 order by 1
-- ====
(select a from t order by a desc limit 2) union all (select a from u order by a limit 2)
-- ====
select 1 union distinct select 1
-- ====
values (1, 'one'), (2, 'two'), (3, 'three')
-- ====
values (1), (2) order by 1 desc
-- ====
select * from (values (1, 'a'), (2, 'b')) as v (n, s) where n > 1
-- ====
select v.x * 2 from (values (1), (2), (3)) v(x) order by 1 limit 2 offset 1
-- ====
select * from t where (a, b) in (values (1, 'b1'), (2, 'b2'))
-- ====
insert into accounts (id, owner, balance, opened) values (4, 'dee', 100.00, '2026-01-01'), (5, 'eve', 0, '2026-02-01') returning id, balance
-- ====
insert into accounts (id, owner, balance, opened) values (1, 'ann', 100.00, '2026-01-01'), (2, 'bob', 0, '2026-02-01') on conflict (id) do update set balance = excluded.balance, opened = excluded.opened returning id, balance
-- ====
insert into accounts values (1, 'x', 0, null) on conflict do nothing returning *
-- ====
insert into accounts as a values (3, 'cy', 7, '2026-03-01') on conflict (id) do update set balance = a.balance + excluded.balance where a.owner = 'cy' returning a.*
-- ====
insert into u (a, k) select a * 100, b from t where a < 4 returning a, k
-- ====
insert into vip select id from customers where id > 58 on conflict (customer_id) do nothing
-- ====
insert into t default values returning a is null
-- ====
insert into t (a) values (1), (2), (3)
-- ====
insert into accounts values (1, 'dup', 0, null)
-- ====
UPDATE orders o SET status = 'late', note = 'flagged' FROM shipments s WHERE s.order_id = o.id AND s.due < '2025-07-01' AND NOT EXISTS (SELECT 1 FROM deliveries d WHERE d.shipment_id = s.id) RETURNING o.id, o.status
-- ====
update accounts set balance = balance * 1.5, owner = upper(owner) where id in (1, 2) returning id, owner, balance
-- ====
update t set (a, b) = (a + 100, b || '!') where a = 1 returning *
-- ====
update t set b = (select k from u where u.a = t.a) where a < 5
-- ====
update accounts set balance = 'not a number'
-- ====
delete from orders where id in (select order_id from items where qty > 4) and id not in (select order_id from items) returning id
-- ====
delete from deliveries using shipments s where s.id = deliveries.shipment_id and s.due < '2025-06-20' returning deliveries.*
-- ====
delete from u where a > 10 returning a, k
-- ====
delete from t
-- ====
merge into accounts a using (values (1, 5.00), (9, 1.00)) as s (id, amount) on s.id = a.id when matched and a.balance > 0 then update set balance = a.balance + s.amount when not matched then insert (id, owner, balance) values (s.id, 'new', s.amount)
-- ====
merge into vip v using customers c on c.id = v.customer_id when matched and c.flag = 1 then delete when not matched and c.id < 3 then insert values (c.id) when matched then do nothing
-- ====
select 'it''s', '', 'a, b from t where x', 'tab	here', '-- not a comment', '/* nor this */', '{{ no template }}'
-- ====
select E'it\'s', e'\\', E'\n', E'\x41\101\u00e9', E'a\tb'
-- ====
select B'1010', X'1F', b'0' || B'1', x'ff'::int
-- ====
select U&'d\0061t\+000061', U&'\0441\043B\043E\043D', U&'d!0061t' UESCAPE '!'
-- ====
select U&"d\0061t" from (select 1 as data) s
-- ====
select N'national', n'x'
-- ====
select $$x$$, $$ a, b; from $$, $fn$ body $$ inner $$ $fn$, $a$
multi
line
$a$
-- ====
select $$$$, $_x$ it's $_x$
-- ====
select 1, 42, 1.5, .5, 1.5e3, 1e-5, 2E+10, 3., 100.00, 0.0001
-- ====
select 0x1F, 0o17, 0b101
-- ====
select 1_000
-- ====
select -1, - 1, +2, 3 - -4, 5--6
+ 7
-- ====
select 2 ^ 10, 17 % 5, 7 / 2, 7 / 2.0, |/ 16, ||/ 27, @ -5, 5 !
-- ====
select 'abc' || 'def', 'abc' like 'a%', 'ABC' ilike 'a%', 'abc' ~ 'b', 'abc' ~* 'B', 'abc' !~ 'z', 'a' similar to '[a-c]'
-- ====
select payload -> 'nested' ->> 'x', payload #> '{nested}', payload #>> '{nested,x}', payload @> '{"n": 1}', payload ? 'kind', payload ?| array['a', 'n'] from events where id < 3 order by id
-- ====
select tags && array['t1'], tags @> array['t0'], array['t1'] <@ tags, tags || 'more', cardinality(tags) from events where id < 4 order by id
-- ====
select int4range(1, 5) && int4range(3, 7), int4range(1, 5) -|- int4range(5, 7), int4range(1, 10) @> 4
-- ====
select point(1, 2) <-> point(4, 6), box '((0,0),(2,2))' && box '((1,1),(3,3))', circle '((0,0),1)' @> point '(0.5,0.5)'
-- ====
select '1'::int + 1, cast('2' as numeric(10, 3)), '2026-01-01'::date + 1, 'x'::text::varchar(20), 1::double precision / 3
-- ====
select interval '1 day' + date '2026-01-01', timestamp '2026-01-01 10:00' - interval '30 minutes', time '10:00' + interval '1 hour'
-- ====
select date '2026-02-28' + 1, timestamptz '2026-01-01 00:00+00' at time zone 'UTC', interval '1 year 2 months'
-- ====
select array[1, 2, 3], array[[1, 2], [3, 4]], (array[1, 2, 3])[2], (array[1, 2, 3])[2:3], '{a,b}'::text[]
-- ====
select row(1, 'a'), (1, 2) < (1, 3), row(1, 2) = row(1, 2)
-- ====
select true, false, null, not true, true and null, false or null, null is null, 1 is distinct from null, 1 is not distinct from 1
-- ====
select extract(year from date '2026-03-04'), extract(epoch from interval '1 hour'), date_part('month', date '2026-03-04')
-- ====
select substring('abcdef' from 2 for 3), substring('abcdef', 2), position('c' in 'abcdef'), trim(both 'x' from 'xxaxx'), overlay('abcdef' placing 'XY' from 2 for 3)
-- ====
select coalesce(null, 1), nullif(1, 1), greatest(1, 5, 3), least(4, 2), 5 between 1 and 10, 5 not between symmetric 10 and 1
-- ====
select add_one(41), add_one(a => 1)
-- ====
select length('Grüße aus Köln'), upper('straße'), '日本語' || '名前', 'é' < 'f'
-- ====
select 'multi'
  'line' as s, -- the label
  1 as x
-- ====
select 'foo'
'bar'
-- ====
select 'a'	
   'b'  
		'c'
-- ====
select 'foo' 'bar'
-- ====
select 'a'
-- between them
'b'
-- ====
select 'a' -- a comment on its line
'b'
-- ====
select E'x\n'
'y', B'10'
'01'
-- ====
select 'a'

'b'
-- ====
select id from customers where name = 'customer '
'1' or name = 'customer' '2'
-- ====
select id from customers where name = 'customer '
'1'
order by id
-- ====
select concat('a', 'b'
, 'c'
)
-- ====
select 'x' as "Label", 1 as "select", 2 as "a""b", 3 as "Mixed Name"
-- ====
select "id", "name" from "customers" where "id" = 1
-- ====
-- leading comment
select 1
-- ====
/* block comment */ select 1 /* inside */ + /* again */ 2 -- trailing
-- ====
select a, -- first
       b -- second
from t -- the table
where a = 1 -- one
-- ====
select /* a /* nested */ comment */ 1
-- ====
select 1 /* multi
line
comment */ , 2
-- ====
select a /* it's */ from t where b = 'x from y' or a = 1
-- ====
select a
-- a comment line
from t
-- another
where a = 2
-- ====
select a, b
  -- , c
  from t where a = 3
-- ====
select 1 --
-- ====
select 1 -- trailing blanks   
, 2
-- ====
select 1 --no space
-- ====
select a
, b -- leading comma style
, c
from t where a = 4
-- ====
select count(*) /* count */ from /* the */ t /* table */ where /* cond */ a > 1 /* end */
-- ====
select (
  -- inside parentheses
  1 + 2
)
-- ====
select 1 where 1 in (1, -- one
2, /* two */ 3)
-- ====
select 1; select 2
-- ====
select 1; /* second */ select 2;
-- ====
-- nightly check
explain (costs off) select id from t where a = 1 union all select a from u where a = 2 order by 1; /* second */ select count(*) from t;
-- ====
select 1;

select 2;
-- ====
select 1; -- one
select 2; -- two
-- ====
begin; select 1; commit
-- ====
select 1;;; select 2
-- ====
select 1; select 2 frm t; select 3
-- ====
prepare p (int) as select $1 + 1; execute p(41); deallocate p
-- ====
prepare q as select a from t where a = $1 and b = $2; execute q (2, 'b2')
-- ====
set local search_path = public; select count(*) from t
-- ====
declare c cursor for select a from t order by a; fetch 2 from c; close c
-- ====
explain (costs off) select * from t where a = 1
-- ====
explain (costs off, verbose) with x as (select 1) select * from x
-- ====
create table scratch (id bigint primary key, at date not null default '2026-01-01', who text, what jsonb, constraint who_len check (length(who) < 64))
-- ====
create table if not exists t (a int)
-- ====
create temp table tt as select a, b from t where a < 3
-- ====
create or replace view big_orders as select id, total from orders where total > 1000
-- ====
create view v (x, y) as select a, b from t
-- ====
create materialized view mv as select status, count(*) from orders group by status with no data
-- ====
create function f2(a int) returns int language sql as $$ select a + 1 $$
-- ====
create function f3(a int) returns int language sql begin atomic select a + 1; end
-- ====
create function f4() returns setof int language sql begin atomic select 1; select 2; end
-- ====
do $$ begin raise notice 'hello %', 1; end $$
-- ====
do $$ begin execute 'selec 1'; end $$
-- ====
copy (select a, b from t where a < 4 order by a) to stdout
-- ====
copy (select a, b from t where a < 3 order by a) to stdout with (format csv, header)
-- ====
alter table t add column e int
-- ====
alter table nothere add column e int
-- ====
grant select on t to public
-- ====
drop table if exists nothere
-- ====
drop table nothere
-- ====
comment on table t is 'the
table'
-- ====
show search_path
-- ====
select a from t order by a fetch first 3 rows only
-- ====
select a from t order by a offset 17 rows fetch next 2 rows only
-- ====
select a from t order by a limit 3 offset 2
-- ====
select a from t where a = 1 for update
-- ====
select a from t where a = 2 for share nowait
-- ====
select a from t where a < 4 order by a for update of t skip locked
-- ====
select a into temp tmp_a from t where a < 3
-- ====
select id, name from regions r window w as (partition by id)
-- ====
select * from generate_series(1, 3) g(n) join lateral generate_series(1, g.n) h(m) on true order by 1, 2
-- ====
select * from unnest(array[1, 2], array['a', 'b']) as u (n, s)
-- ====
select * from rows from (generate_series(1, 2), generate_series(3, 5)) as x (a, b)
-- ====
select * from generate_series(1, 3) with ordinality as g (v, n)
-- ====
select xmlelement(name foo, xmlattributes('x' as bar), 'content')
-- ====
select json_build_object('a', 1, 'b', array[1, 2]), jsonb_build_array(1, 'x', null)
-- ====
select id, (select string_agg(product, ',' order by line) from items where order_id = o.id) from orders o where id < 4 order by id
-- ====
select customer_id, sum(total) from orders group by 1 having sum(total) > (select avg(s) * 1.5 from (select sum(total) s from orders group by customer_id) x) order by 1
-- ====
select c.name, (select count(*) from orders o where o.customer_id = c.id and o.total > (select avg(total) from orders o2 where o2.status = o.status)) from customers c where c.id < 5 order by 1
-- ====
select ((((((((((1 + 2))))))))))
-- ====
select (((((select 1)))))
-- ====
select * from ((t join u using (a)) join (select 2 as a) s using (a))
-- ====
select count(*) from orders where (status = 'late' or status = 'open') and (total > 100 or (total < 50 and placed > '2025-10-01')) and not (customer_id = 1)
-- ====
select count(*) from orders where status = 'late' and total > 100 or status = 'open' and total < 50
-- ====
select sum(total) over (partition by status order by id) from orders where id < 5 order by id
-- ====
select t.* from t where t.a = (select max(u.a) / 4 from u)
-- ====
select * from t where b like 'b1%' escape '\' order by a
-- ====
select * from t where b similar to 'b(1|2)' order by a
-- ====
select a from t where a = any (array[1, 3, 5]) order by a
-- ====
select a from t where b = some (select 'b' || a from u) order by a
-- ====
select typeof from (select pg_typeof(1.5e3) as typeof) s
-- ====
select current_setting('search_path')
-- ====
select a as "from", b as "where" from t where a = 1
-- ====
select a from t as "T" where "T".a = 2
-- ====
SELECT A, B FROM T WHERE A = 1 ORDER BY A
-- ====
Select Distinct Status From Orders Order By 1
-- ====
select	a,	b	from	t	where	a	=	1
-- ====
select
a
,
b
from
t
where
a
=
2
-- ====
    select a from t where a = 3    
-- ====
select a from t where a=4and b='b4'
-- ====
select a from t where a=5or a=6 order by a
-- ====
select 1as x, 2x
-- ====
select a::text||b from t where a<3 order by a
-- ====
select a from t where a<>1and a>=19 order by a
-- ====
select frm t
-- ====
select a, from t
-- ====
select a from t where
-- ====
select a from t where (a = 1
-- ====
select a from t where a = 1)
-- ====
select 'unterminated
-- ====
select "unterminated name
-- ====
select $$ unterminated dollar quote
-- ====
select 1 /* unterminated comment
-- ====
select a from t order by
-- ====
select from where group by
-- ====
select a from t group having
-- ====
select case when a then end from t
-- ====
insert into t values (1, 'x'
-- ====
update t set where a = 1
-- ====
delete t where a = 1
-- ====
with x as (select 1) select * from x where
-- ====
with x as select 1 select 2
-- ====
select a from t union
-- ====
select * from t join u
-- ====
select * from t join u on
-- ====
select (1, 2
-- ====
select ))( from t
-- ====
select a b c d from t
-- ====
selec a from t
-- ====
select a from t where b = 'x' 'y'
-- ====
select 1 2
-- ====
select a from nothere
-- ====
select nocolumn from t
-- ====
select 1 / 0
-- ====
select 'abc'::int
-- ====
select a from t where a = 'x'
-- ====
select count(*) from t group by nocol
-- ====
select a, count(*) from t
-- ====
select sum(a) over (order by nothere) from t
-- ====
select * from t where a in ()
-- ====
select {{ a }} from t
-- ====
select * from t where a = ?
-- ====
select $1
-- ====
select :name
-- ====
select `a` from t
-- ====
select [a] from t
-- ====
select # from t
-- ====
select a from t limit 1, 2
-- ====
select top 10 a from t
-- ====
select a from t where a = 1 and and b = 'x'
-- ====
select a from t where a between 1 and
-- ====
select * from (select 1) 
-- ====
select array[1, 2
-- ====
values (1, 2), (3)
-- ====
values
-- ====
select e'\u00zz'
-- ====
select U&'\zzzz'
-- ====
select B'102'
-- ====
select X'1G'
-- ====
select 1.5e
-- ====
select 0x
-- ====
select 1e5e5
-- ====
select 1..2
-- ====
select $a$ x $b$
-- ====
select 'a'::"unknown type"
-- ====
select 'é' || nocolumn
-- ====
select relname, relpages from pg_class where oid in (select indrelid from pg_index where indisunique group indrelid) and relpages > 0
-- ====
select 5$$a  b$$
-- ====
select 1$$x$$
-- ====
select (/**/ select 1)
-- ====
select add_one(
/**/1)
-- ====
select 'a'
/* between */ 'b'
-- ====
select 'a' /* after */
'b'
-- ====
select 'a' -- after
'b'
-- ====
select 1 -- c;
, 2
-- ====
select $q$ it's $q$ || $$x$$, $q$$q$
-- ====
select 'x' as a -- 'unterminated
-- ====
select e'\'' || E'\\' || 'a\'
-- ====
select count(*) from orders where status in (select status from orders where total > 1500 group by status having count(*) > 1) and customer_id in (select customer_id from vip where customer_id > 10) and total between (select min(total) from orders) and (select max(total) / 2 from orders)
-- ====
select id, case when total > 1000 then case when status = 'late' then 'late-large' else 'large' end when total between 500 and 1000 then 'medium' else case status when 'open' then 'small-open' else 'small' end end as kind from orders where id <= 12 order by id
-- ====
select o.id, sum(i.qty * i.price) over (partition by o.customer_id order by o.placed, o.id rows between unbounded preceding and current row) as running, rank() over (partition by o.status order by o.total desc, o.id) from orders o join items i on i.order_id = o.id and i.line = 1 where o.customer_id < 4 order by o.id
-- ====
insert into accounts (id, owner, balance, opened) select c.id + 100, c.name, coalesce((select sum(total) from orders o where o.customer_id = c.id and o.status = 'paid'), 0), c.created from customers c where c.id < 5 on conflict (id) do update set balance = excluded.balance + accounts.balance, owner = excluded.owner where accounts.balance < 1000 returning id, owner, balance
-- ====
update orders set status = case when total > 1000 then 'large' else status end, note = coalesce(note, '') || ' checked' where customer_id in (select customer_id from vip) and placed < date '2025-08-01' returning id, status, note
-- ====
delete from items where (order_id, line) in (select order_id, max(line) from items where order_id < 5 group by order_id) returning order_id, line, product
