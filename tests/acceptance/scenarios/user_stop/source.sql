create table goods (id integer not null, name varchar(40));
insert into goods values (1, 'Первый');
insert into goods values (2, 'Второй');
insert into goods values (3, 'Третий');
insert into goods values (4, 'Четвёртый');
