-- Café orders, 注文 😀
select a,b from t where x='é😀  z' and y=2;
select  id , name from users where name = 'Zoë 山田 🎉' and id>10;
