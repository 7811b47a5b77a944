create table goods (id integer not null, name varchar(40), price numeric(10,2));
insert into goods values (11, 'Чай', 100);
insert into goods values (12, 'Кофе', 200);
insert into goods values (13, 'Какао', 300);
insert into goods values (14, 'Цикорий новый', 400);
insert into goods values (15, 'Сахар', 50);
