/*
 * Parses a date-time text strictly from left to right and converts it to milliseconds by integer
 * arithmetic, without time zone data. Cursor consumes the fixed-width fields, the ranges are
 * checked next, and daysFromCivil() turns the date into a day count.
 */
#include "radio/RegistrationTime.h"

namespace {

// Days from 1970-01-01 to the given proleptic Gregorian date.
qint64 daysFromCivil(int year, int month, int day)
{
    // Years are counted from March, which puts the leap day last. For 1970-01-01 this gives year
    // 1969, era 4, yearOfEra 369, dayOfYear 306 and dayOfEra 135080; 4 * 146097 + 135080 - 719468
    // is 0.
    year -= month <= 2;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return qint64(era) * 146097 + dayOfEra - 719468;
}

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// month must be 1 to 12, as it indexes the table; the caller tests that first in the same
// condition.
int daysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

struct Cursor
{
    QStringView text;
    qsizetype at = 0;

    // Accepts ASCII digits only and moves on only when all count of them are there.
    bool digits(int count, int &value)
    {
        if (at + count > text.size())
            return false;
        value = 0;
        for (int i = 0; i < count; ++i) {
            const char16_t c = text[at + i].unicode();
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        at += count;
        return true;
    }

    bool literal(char16_t c)
    {
        if (at < text.size() && text[at].unicode() == c) {
            ++at;
            return true;
        }
        return false;
    }
};

} // namespace

std::optional<qint64> registrationTimeMSecs(QStringView text)
{
    Cursor in{text};
    int year, month, day, hour, minute, second;
    if (!in.digits(4, year) || !in.literal('-') || !in.digits(2, month) || !in.literal('-') ||
        !in.digits(2, day) || !in.literal('T') || !in.digits(2, hour) || !in.literal(':') ||
        !in.digits(2, minute) || !in.literal(':') || !in.digits(2, second))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59)
        return std::nullopt;

    int millis = 0;
    if (in.literal('.')) {
        const qsizetype fractionStart = in.at;
        int scale = 100;
        while (in.at < text.size() && text[in.at] >= u'0' && text[in.at] <= u'9') {
            // scale runs 100, 10, 1, 0, so digits past the third are dropped: .5 gives 500 and
            // .1239 gives 123.
            millis += (text[in.at].unicode() - '0') * scale;
            scale /= 10;
            ++in.at;
        }
        if (in.at == fractionStart)
            return std::nullopt;
    }

    int offsetMinutes = 0;
    if (!in.literal('Z')) {
        int sign;
        if (in.literal('+'))
            sign = 1;
        else if (in.literal('-'))
            sign = -1;
        else
            return std::nullopt;
        int offsetHours, offsetMins;
        if (!in.digits(2, offsetHours) || !in.literal(':') || !in.digits(2, offsetMins) ||
            offsetHours > 23 || offsetMins > 59)
            return std::nullopt;
        offsetMinutes = sign * (offsetHours * 60 + offsetMins);
    }
    // Trailing text makes the whole value invalid.
    if (in.at != text.size())
        return std::nullopt;

    const qint64 seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 +
                           second - qint64(offsetMinutes) * 60;
    // The fraction counts forward before 1970 too: 1969-12-31T23:59:59.500Z is -1 * 1000 + 500 =
    // -500.
    return seconds * 1000 + millis;
}
