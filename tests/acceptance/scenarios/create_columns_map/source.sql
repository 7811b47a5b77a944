create table goods (id integer not null, name varchar(40), price numeric(10,2));
insert into goods values (5, 'Чай чёрный', 120.5);
insert into goods values (7, 'Кофе молотый', 310);
insert into goods values (9, 'Сахар', 64);
