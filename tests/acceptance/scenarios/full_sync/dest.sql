create table stock (id integer not null, shop integer, qty integer, grade varchar(5));
create unique index stock_pk on stock (id);
create table log (id integer, ev varchar(10));
insert into stock values (1, 1, 10, 'A');
insert into stock values (2, 1, 20, 'A');
insert into stock values (3, 1, 30, 'A');
insert into stock values (4, 1, 40, 'A');
insert into stock values (90, 2, 1, 'A');
