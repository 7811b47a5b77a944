/*
 * Checks the error table. GetErrorText gives a code's message with its detail appended, and
 * SetError puts a code's message as the first line above the text already held. Every code from 1
 * to kLastErrorCode must have a non-empty UTF-8 message, and ErrorStringId maps codes to string
 * ids.
 */
#include "errors/errors.h"

#include <gtest/gtest.h>

#include "values/text_utf8.h"

namespace koldar {
namespace {

TEST(ErrorTable, FormatsMessagesWithTheirDetail) {
    const struct {
        int code;
        const char* detail;
        const char* expected;
    } cases[] = {
        {0, "x", "x"},
        {129, "x", "x"},
        {-1, "", ""},
        {39, "anything", "Ошибка создания дескриптора SQL"},
        {17, "A", "Имя поля уже успользуется:\nA"},
        {94, "&", "Недопустимая ссылка:\n&"},
        {1, "", "Колдар не инициализирован"},
        {128, "d", "Ошибка выполнения обратной операции:\nd"},
        {85, "F", "Не найдено поле в таблице приемника\nсо ссылкой на поле источника:\nF"},
        {21, "", "Ошибка чтения файла:\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(GetErrorText(c.code, c.detail), c.expected) << c.code;
}

TEST(ErrorTable, TextsAreUtf8AndNestAsSecondLine) {
    std::string text = "driver says no";
    SetError(text, 72);
    EXPECT_EQ(text, "Чтение строки данных из приемника:\ndriver says no");
    EXPECT_EQ(GetErrorText(3).substr(0, 2), "\xD0\x9F");  // 'П' in UTF-8
    for (int c = 1; c <= kLastErrorCode; ++c) {
        EXPECT_FALSE(ErrorMessage(c).empty()) << c;
        EXPECT_TRUE(IsUtf8(ErrorMessage(c))) << c;
    }
}

TEST(ErrorTable, StringIdentifiers) {
    // The ids do not follow code order: 95 maps above 96. Out-of-range codes give 0.
    const std::pair<int, int> cases[] = {{1, 59438},   {94, 59531},  {95, 59564},  {96, 59532}, {119, 59555},
                                         {120, 59577}, {121, 59556}, {128, 59563}, {0, 0},      {129, 0}};
    for (const auto& [code, id] : cases) EXPECT_EQ(ErrorStringId(code), id) << code;
}

}  // namespace
}  // namespace koldar
