create table stock (id integer not null, shop integer, qty integer, grade varchar(5));
create unique index stock_pk on stock (id);
insert into stock values (1, 1, 10, 'A');
insert into stock values (2, 1, 25, 'A');
insert into stock values (4, 1, 40, 'B');
insert into stock values (5, 1, 50, 'A');
