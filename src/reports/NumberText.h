#pragma once

#include <QByteArray>
#include <QString>

// `value` with `decimals` digits after a full stop, as "%.*f" writes it in the C
// locale, whatever the user's locale is.
QString fixedDecimals(double value, int decimals);

// The same at the end of `out`.
void appendFixedDecimals(QString& out, double value, int decimals);
void appendFixedDecimals(QByteArray& out, double value, int decimals);
