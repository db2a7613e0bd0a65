#include "run/ScreenTexts.h"

// The screens' lines as they are shown, one to a source line.
// clang-format off
QStringList instructionLines()
{
    // The paragraphs are broken by hand, some inside a word ("спе-" and "циальным"), so rewording
    // one entry can mean breaking its neighbours anew. Empty and one-blank entries are lines of
    // the list too.
    return {
        QStringLiteral("В этом задании Вам будут предложены 9 шкал приборов, каждая из которых имеет свою цену"),
        QStringLiteral("деления и свое показание стрелки. (Ниже приведен пример приборной шкалы: цена деления ="),
        QStringLiteral("2, а показание прибора = -4). Вам необходимо как можно быстрее выполнить 5 задач по спе-"),
        QStringLiteral("циальным алгоритмам. (Ниже приведен пример алгоритма задачи, по которому необходимо сло-"),
        QStringLiteral("жить показания 1-го, 4-го и 7-го приборов - серые квадраты на схеме, отображающей 9 при-"),
        QStringLiteral("борных шкал). Показания приборов последовательно алгебраически суммируются (с учетом зна-"),
        QStringLiteral("ка). Конечная сумма заносится с учетом знака в поле ответа под алгоритмом задачи (знак"),
        QStringLiteral("\"+\" можно не вносить, например: -4  12  10 -18  2)."),
        QString(),
        QStringLiteral("Для перехода по полям ответов используйте клавиши [<-], [->], [Enter] или нажмите кнопку"),
        QStringLiteral("[Enter-Переход]. Вы можете всегда исправить введенное число."),
        QStringLiteral("Когда Вы решите все 5 задач, нажмите на клавишу [F1] или кнопку [F1-Закончить]."),
        QString(),
        QStringLiteral("ВНИМАНИЕ! Все промежуточные вычисления (цена деления и показания прибора, промежуточные"),
        QStringLiteral("суммы) производить только в уме! Работайте как можно быстрее, но без ошибоку! Показания"),
        QStringLiteral("приборов имеют только целые значения."),
        QString(),
        QStringLiteral("Типичные ошибки:"),
        QStringLiteral("        Суммирование не показаний приборов, а их цены деления."),
        QStringLiteral("        Не учет отрицательных величин, арифметическое суммирование без знака."),
        QStringLiteral("        Неправильный расчет цены деления прибора - получение дробных значений."),
        QStringLiteral("        Суммируются не те приборы (нарушение алгоритма)."),
        QStringLiteral("        Грубейшая ошибка - производятся промежуточные записи."),
        QString(),
        QStringLiteral("Если у Вас нет вопросов, нажмите на клавишу [F1] или кнопку [F1-Пример], чтобы перейти"),
        QStringLiteral("к примеру выполнения задач. Внимательно разберите его."),
        QStringLiteral(" "),
        QStringLiteral(" "),
        QStringLiteral(" "),
    };
}

// The last entry tells the subject that F1 starts the time count, so this wording depends on what
// that key does on this screen.
QStringList familiarisationFinishedLines()
{
    return {
        QStringLiteral("Ознакомительное задание закончено."),
        QStringLiteral(" "),
        QStringLiteral(" "),
        QStringLiteral("Помните, все вычисления производить только в уме! Работайте как можно быстрее."),
        QStringLiteral(" "),
        QStringLiteral("Если у Вас нет вопросов и Вы готовы к выполнению тестовых задач нажмите на клавишу [F1]-Тест."),
        QStringLiteral(" "),
        QStringLiteral("После нажатия на клавишу [F1] начнется отсчет времени выполнения тестовых задач."),
    };
}

// The two empty entries at the top set the message lower on the screen.
QStringList closingLines()
{
    return {
        QString(),
        QString(),
        QStringLiteral("Тест закончен. Спасибо за работу."),
        QString(),
        QStringLiteral("Спокойно сидите в кресле, пока не получите новых инструкций от психолога."),
        QString(),
        QStringLiteral("Внимание! Просьба не разговаривать и не вертеться."),
    };
}
// clang-format on

KeyboardLayoutLine keyboardLayoutLine(const QString &layout, NameLetters letters)
{
    const QString code = layout.trimmed().toLower();
    if (code.isEmpty())
        return {};
    const bool russian = code == QLatin1String("ru") || code == QLatin1String("russian");
    // A layout without a Russian name here goes by its code in capitals: "de" as "DE".
    QString name = code.toUpper();
    if (russian)
        name = QStringLiteral("русская");
    else if (code == QLatin1String("us") || code.startsWith(QLatin1String("english")))
        name = QStringLiteral("английская (US)");
    const QString shown = QStringLiteral("Раскладка клавиатуры: ") + name;
    if (letters == NameLetters::Latin) {
        if (russian)
            return { shown + QStringLiteral("\nФамилию И.О. вводите латиницей"), false };
        return { shown, true };
    }
    if (russian)
        return { shown, true };
    return { shown + QStringLiteral("\nФамилия И.О. вводится русскими буквами"), true, true };
}
