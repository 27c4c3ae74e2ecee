#pragma once
// Field splitter: cuts a line into numbered fields at every comma and joins fields back. No quoting:
// a comma always separates fields.

#include <QString>
#include <cstdint>

class Tcsv {
public:
    static constexpr int max_fields = 30;

    Tcsv() = default;

    // Splits dt1 into t[1] to t[end_pos]. A text of more than 30 fields keeps its first 29 fields in
    // t[1] to t[29] and the rest of the line, commas included, in t[30], so that toText(30) gives the
    // line back whole.
    void sep(std::uint8_t lock_1, const QString &dt1);
    // Joins the slots with ","; last_1 0 stops at the first empty slot from t[2] on, 1 to 30 gives
    // exactly last_1 fields. Above 30 it joins all 30 slots.
    QString toText(std::uint8_t last_1) const;
    void Lock(std::uint8_t lock_1);
    void Unlock() { Lock_csv = 0; }

    QString t[max_fields + 1]; // t[1] to t[30]; t[0] is not used
    std::uint8_t end_pos = 0;
    std::uint8_t Lock_csv = 0;
};
