create table goods (id integer not null, name varchar(40), unit varchar(5), qty integer, kind varchar(10), note varchar(20));
insert into goods values (1, 'Молоко', 'л', 10, 'A', 'n1');
insert into goods values (2, 'Кефир', 'кг', 10, 'A', 'новое');
insert into goods values (3, 'Сыр твёрдый', 'кг', 10, 'A', 'n3');
insert into goods values (4, 'Масло', 'кг', 15, 'A', 'n4');
insert into goods values (5, 'Хлеб', 'шт', 6, 'A', 'n5');
insert into goods values (6, 'Батон', 'шт', 10, 'B', 'новое');
insert into goods values (7, 'Сахар', 'кг', 10, 'A', 'новое');
insert into goods values (8, 'Соль', 'кг', 3, 'A', 'n8');
