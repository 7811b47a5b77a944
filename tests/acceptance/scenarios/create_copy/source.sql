create table goods (id integer not null, name varchar(40), price numeric(10,2), received date);
create unique index goods_pk on goods (id);
insert into goods values (1, 'Молоко 3,2%', 54.9, '2012-02-01');
insert into goods values (2, 'Хлеб ржаной', 32.5, '2012-02-02');
-- a NULL date stays NULL in the copy
insert into goods values (3, 'Сыр «Российский»', 410, null);
