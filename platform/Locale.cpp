/*
 * Asks Qt for the system locale's decimal point, as UTF-8 text.
 */
#include "platform/Locale.h"

#include <QLocale>

std::string DecimalSeparator()
{
    return QLocale::system().decimalPoint().toStdString();
}
