create table goods (id integer not null, name varchar(40), price numeric(10,2));
insert into goods values (1, 'Молоко', 54.9);
insert into goods values (2, 'Кефир', 48);
insert into goods values (3, 'Ряженка', 51.5);
