#pragma once
// The main form's controls, found as a user's tools would find them: by their object names, the
// system's control names. A control that is not there fails the test instead of crashing it.

#include "widgets/BitBtn.h"
#include "widgets/CurrencyEdit.h"
#include "widgets/Image.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTextEdit>
#include <QWidget>

#include <stdexcept>
#include <string>

template<class T, class Form> T *control(const Form &form, const QString &name)
{
    T *found = form->template findChild<T *>(name);
    if (!found)
        throw std::runtime_error("the form has no control " + name.toStdString());
    return found;
}

template<class Form> platform::TCurrencyEdit *answerField(const Form &form, int t)
{
    return control<platform::TCurrencyEdit>(form, QStringLiteral("AnswerField%1").arg(t));
}
template<class Form> platform::TImage *gaugeImage(const Form &form, int n)
{
    return control<platform::TImage>(form, QStringLiteral("GaugeImage%1").arg(n));
}
template<class Form> platform::TImage *algorithmImage(const Form &form, int t)
{
    return control<platform::TImage>(form, QStringLiteral("AlgorithmImage%1").arg(t));
}
template<class Form> QGroupBox *taskBox(const Form &form, int t)
{
    return control<QGroupBox>(form, QStringLiteral("TaskBox%1").arg(t));
}
