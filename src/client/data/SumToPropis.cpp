#include "SumToPropis.h"

namespace {

// How a group of three digits is named: its word after one, after two to four and after the rest,
// and whether one and two agree with a feminine word ("одна тысяча", "две гривни").
struct GroupNoun
{
    const char *one;
    const char *few;
    const char *many;
    bool feminine;
};

const GroupNoun kRoubles{"рубль ", "рубля ", "рублей ", false};
const GroupNoun kHryvnias{"гривна ", "гривни ", "гривен ", true};
const GroupNoun kThousands{"тысяча ", "тысячи ", "тысяч ", true};
const GroupNoun kMillions{"миллион ", "миллиона ", "миллионов ", false};
const GroupNoun kBillions{"миллиард ", "миллиарда ", "миллиардов ", false};
// The largest currency amount is some 922 trillion, so the trillions close the scale.
const GroupNoun kTrillions{"триллион ", "триллиона ", "триллионов ", false};

const char *const kHundreds[] = {"сто ", "двести ", "триста ", "четыреста ", "пятьсот ",
                                 "шестьсот ", "семьсот ", "восемьсот ", "девятьсот "};
const char *const kTeens[] = {"десять ", "одиннадцать ", "двенадцать ", "тринадцать ", "четырнадцать ",
                              "пятнадцать ", "шестнадцать ", "семнадцать ", "восемнадцать ",
                              "девятнадцать "};
const char *const kTens[] = {"двадцать ", "тридцать ", "сорок ", "пятьдесят ",
                             "шестьдесят ", "семьдесят ", "восемьдесят ", "девяносто "};
const char *const kUnits[] = {"один ", "два ", "три ", "четыре ", "пять ",
                              "шесть ", "семь ", "восемь ", "девять "};

QString word(const char *text) { return QString::fromUtf8(text); }

// Appends one group (0 to 999) with its noun. A zero group above the units says nothing; the units
// group always names the currency ("одна тысяча рублей").
void appendGroup(QString &out, int e, const GroupNoun &noun, bool isUnits)
{
    if (e == 0 && !isUnits)
        return;
    if (e / 100 > 0)
        out += word(kHundreds[e / 100 - 1]);
    const int tens = (e % 100) / 10;
    if (tens == 1) {
        out += word(kTeens[e % 100 - 10]) + word(noun.many);
        return;
    }
    if (tens >= 2)
        out += word(kTens[tens - 2]);
    const int units = e % 10;
    if (units == 1 || units == 2)
        out += noun.feminine ? word(units == 1 ? "одна " : "две ") : word(kUnits[units - 1]);
    else if (units > 0)
        out += word(kUnits[units - 1]);
    if (units == 1)
        out += word(noun.one);
    else if (units >= 2 && units <= 4)
        out += word(noun.few);
    else
        out += word(noun.many);
}

QString wholeInWords(quint64 whole, const GroupNoun &currency)
{
    QString out;
    if (whole == 0)
        return out;
    const struct
    {
        quint64 scale;
        const GroupNoun &noun;
    } groups[] = {{1000000000000ULL, kTrillions}, {1000000000ULL, kBillions},
                  {1000000ULL, kMillions}, {1000ULL, kThousands}};
    for (const auto &g : groups)
        appendGroup(out, int((whole / g.scale) % 1000), g.noun, false);
    appendGroup(out, int(whole % 1000), currency, true);
    return out;
}

QString kopecksInWords(int k)
{
    const int last = k % 10;
    const bool teen = k >= 11 && k <= 14;
    const char *noun = "копеек";
    if (last == 1 && !teen)
        noun = "копейка";
    else if (last >= 2 && last <= 4 && !teen)
        noun = "копейки";
    return QStringLiteral("%1 ").arg(k, 2, 10, QLatin1Char('0')) + word(noun);
}

QString sumToPropis(Currency value, const GroupNoun &currency)
{
    const AmountParts parts = splitAmount(value);
    QString text = wholeInWords(parts.whole, currency) + kopecksInWords(parts.kopecks);
    if (parts.negative && (parts.whole != 0 || parts.kopecks != 0))
        text.prepend(word("минус "));
    return text;
}

} // namespace

AmountParts splitAmount(Currency value)
{
    AmountParts parts;
    // The kopecks the figures show: the same rounding, so the words never name another amount.
    const qint64 raw = value.RoundedToKopecks().Raw();
    parts.negative = raw < 0;
    // Unsigned, so that the most negative amount has a magnitude too.
    const quint64 magnitude = parts.negative ? 0 - quint64(raw) : quint64(raw);
    parts.whole = magnitude / quint64(Currency::Scale);
    parts.kopecks = int(magnitude % quint64(Currency::Scale) / quint64(Currency::Scale / 100));
    return parts;
}

QString SumToPropisRub(Currency Value) { return sumToPropis(Value, kRoubles); }
QString SumToPropisGrn(Currency Value) { return sumToPropis(Value, kHryvnias); }
