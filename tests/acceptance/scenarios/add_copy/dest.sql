create table goods (id integer not null, name varchar(40), price numeric(10,2), origin varchar(10));
create unique index goods_pk on goods (id);
insert into goods values (2, 'Кефир старый', 40, 'old');
