create table goods (id integer not null, name varchar(40));
create unique index goods_pk on goods (id);
create table log (id integer, ev varchar(10));
