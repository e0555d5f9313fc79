-- The tables the statements of statements.sql read and change (inside a
-- transaction that is rolled back). Every value is computed, none is
-- random or taken from the clock, so each run gives the same rows.
create table regions (id int primary key, name text not null);
insert into regions select g, (array['north', 'east', 'south', 'west'])[g] from generate_series(1, 4) g;

create table customers (
    id int primary key,
    name text not null,
    region int references regions,
    created date not null,
    flag int,
    active boolean not null default true
);
insert into customers
select g, 'customer ' || g, 1 + g % 4, date '2025-01-01' + g * 3,
       case when g % 5 = 0 then null else g % 3 end, g % 7 <> 0
from generate_series(1, 60) g;

create table orders (
    id int primary key,
    customer_id int not null references customers,
    total numeric(10, 2) not null,
    placed date not null,
    status text not null default 'open',
    note text
);
insert into orders
select g, 1 + g % 60, round((g * 37 % 2000) + g / 7.0, 2), date '2025-06-01' + g % 400,
       (array['open', 'late', 'shipped', 'paid'])[1 + g % 4],
       case when g % 9 = 0 then 'it''s ' || g end
from generate_series(1, 500) g;

create table items (
    order_id int references orders,
    line int,
    product text,
    qty int,
    price numeric(8, 2),
    primary key (order_id, line)
);
insert into items
select o, l, 'product ' || (o * l % 23), 1 + (o + l) % 5, 0.5 + (o * 13 + l) % 90
from generate_series(1, 500) o, generate_series(1, 3) l;

create table payments (
    id int primary key,
    customer_id int,
    region text,
    amount numeric(10, 2),
    created_at timestamp
);
insert into payments
select g, 1 + g % 60, (array['north', 'east', 'south', 'west'])[1 + g % 4], (g * 53 % 15000) / 1.0,
       timestamp '2026-01-01 00:00' + g * interval '37 minutes'
from generate_series(1, 300) g;

create table events (id int primary key, kind int, day date, payload jsonb, tags text[]);
insert into events
select g, 100 + g % 45, date '2026-11-20' + g % 20,
       jsonb_build_object('n', g, 'kind', 'k' || g % 3, 'nested', jsonb_build_object('x', g % 2)),
       array['t' || g % 3, 't' || g % 5]
from generate_series(1, 200) g;

create table accounts (id int primary key, owner text, balance numeric(12, 2), opened date);
insert into accounts values (1, 'ann', 100.00, '2026-01-01'), (2, 'bob', 0, '2026-02-01'),
                            (3, 'cy', -5.25, '2026-03-01');

create table vip (customer_id int primary key);
insert into vip select g from generate_series(3, 60, 7) g;

create table shipments (id int primary key, order_id int, due date);
insert into shipments select g, g, date '2025-06-10' + g % 400 from generate_series(1, 500, 2) g;
create table deliveries (shipment_id int, at date);
insert into deliveries select g, date '2025-06-12' + g % 400 from generate_series(1, 500, 6) g;

create table t (a int, b text, c numeric, d date);
insert into t select g, 'b' || g, g / 4.0, date '2026-01-01' + g from generate_series(1, 20) g;
create table u (a int, k text);
insert into u select g * 2, 'k' || g from generate_series(1, 10) g;

create table nation (n_nationkey int, n_name text, n_regionkey int);
insert into nation select g, 'NATION' || g, g % 4 + 1 from generate_series(0, 24) g;

create function add_one(a int) returns int language sql immutable return a + 1;
create view big_orders as select id, total from orders where total > 1000;
