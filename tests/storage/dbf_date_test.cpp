/*
 * Checks the date conversions of DBFDate and TdvDBFDate: Julian day numbers to and from the
 * eight-character storage text, to display text shaped by the locale's short date pattern, and
 * display text back to a day. The two guard classes change process-wide settings for one scope and
 * restore them in their destructors. Where both guards are used, the locale guard is declared
 * first, so it is restored last. Day 0 stands for the empty date throughout, both when stored and
 * when displayed.
 */
#include "engine/storage/dbf_date.h"

#include <gtest/gtest.h>

#include "engine/storage/os_services.h"
#include "framework/base/exception.h"

using namespace velmora;

namespace {

// Sets the locale's short date pattern for one test and puts the previous settings back afterwards.
class DateLocale {
public:
    // Takes a copy of the current settings before changing anything, so the destructor can put
    // back exactly what was there.
    explicit DateLocale(const std::string& pattern, char separator = '/') : saved_(os::Locale()) {
        os::LocaleSettings s = saved_;
        s.shortDateFormat = pattern;
        s.dateSeparator = separator;
        os::SetLocale(s);
    }
    // Restores in the destructor, so a failing EXPECT inside the scope still leaves the settings
    // as they were.
    ~DateLocale() { os::SetLocale(saved_); }

private:
    os::LocaleSettings saved_;
};

// Turns the DBFDate four-digit-year flag on or off for one scope and saves the value it replaces;
// the display tests depend on this flag as well as on the pattern.
class FourDigitYear {
public:
    // saved_ is initialised from the flag before the constructor body changes it, because members
    // are initialised before the body runs.
    explicit FourDigitYear(bool on) : saved_(DBFDate().FourDigitYear()) { DBFDate().SetFourDigitYear(on); }
    ~FourDigitYear() { DBFDate().SetFourDigitYear(saved_); }

private:
    bool saved_;
};

TEST(DbfDate, DayOffsetIsThePlatformOrigin) {
    // The day number of 1899-12-30 is the offset DBFDate reports; 1980-01-01 checks a second date
    // against the encoder.
    EXPECT_EQ(DBFDate().DayOffset(), 2415019);
    EXPECT_EQ(TdvDBFDate::EncodeJulian(1899, 12, 30), 2415019);
    EXPECT_EQ(TdvDBFDate::EncodeJulian(1980, 1, 1), 2444240);
}

TEST(DbfDate, JulianRoundTripsOverTheWholeStorableRange) {
    // Steps of 97 days sample many months and day positions across the range without visiting
    // every day; each decoded date must encode back to the same number.
    for (int32_t day = TdvDBFDate::kFirstDay; day <= TdvDBFDate::kLastDay; day += 97) {
        int y, m, d;
        TdvDBFDate::DecodeJulian(day, &y, &m, &d);
        ASSERT_EQ(TdvDBFDate::EncodeJulian(y, m, d), day) << y << "-" << m << "-" << d;
    }
    int y, m, d;
    TdvDBFDate::DecodeJulian(TdvDBFDate::kLastDay, &y, &m, &d);
    // Packs the parts as YYYYMMDD, so one comparison checks that kLastDay decodes to 9999-12-31.
    EXPECT_EQ(y * 10000 + m * 100 + d, 99991231);
    TdvDBFDate::DecodeJulian(0, &y, &m, &d);
    EXPECT_EQ(y + m + d, 0);
}

// Valid text maps to its day. A well-formed but impossible date, such as 2001-02-29 or month 13,
// maps to 2415019 instead of failing. Zeros, blanks or empty text map to 0, and blanks after the
// eight digits are ignored.
TEST(DbfDate, StorageToJulian) {
    struct Case {
        const char* text;
        int32_t day;
    } cases[] = {
        {"19991231", 2451544}, {"20000229", 2451604}, {"20010229", 2415019},  // no such day: platform day 0
        {"20011301", 2415019}, {"00000000", 0},       {"        ", 0},
        {"", 0},               {"19800101  ", 2444240}, {"00010101", TdvDBFDate::kFirstDay},
    };
    for (const Case& c : cases) EXPECT_EQ(DBFDate().StorageToJulian(c.text), c.day) << "'" << c.text << "'";
}

// Any day outside kFirstDay..kLastDay, including 0, negatives and INT32_MAX, is stored as eight
// blanks, the empty date.
TEST(DbfDate, StorageOfEmptyAndUnstorableDays) {
    EXPECT_EQ(DBFDate().JulianToStorage(2451544), "19991231");
    EXPECT_EQ(DBFDate().JulianToStorage(0), "        ");
    EXPECT_EQ(DBFDate().JulianToStorage(-5), "        ");
    EXPECT_EQ(DBFDate().JulianToStorage(TdvDBFDate::kFirstDay - 1), "        ");
    EXPECT_EQ(DBFDate().JulianToStorage(TdvDBFDate::kLastDay + 1), "        ");
    EXPECT_EQ(DBFDate().JulianToStorage(INT32_MAX), "        ");
}

// With the flag on, a two-digit yy widens to four digits, so MM/dd/yy gives 03/07/2004. The
// separator argument replaces the pattern's slash, so d/M/y with '-' gives 7-3-2004.
TEST(DbfDate, DisplayFollowsThePattern) {
    struct Case {
        const char* pattern;
        char separator;
        bool fourDigits;
        const char* shown;
    } cases[] = {
        {"M/d/yyyy", '/', false, "3/7/2004"},  {"MM/dd/yy", '/', false, "03/07/04"},
        {"MM/dd/yy", '/', true, "03/07/2004"}, {"dd.MM.yyyy", '.', false, "07.03.2004"},
        {"yyyy-MM-dd", '-', false, "2004-03-07"}, {"d/M/y", '-', true, "7-3-2004"},
        {"ddd d mmm yy", '/', false, "Sun 7 Mar 04"},
    };
    const int32_t day = TdvDBFDate::EncodeJulian(2004, 3, 7);
    for (const Case& c : cases) {
        // The guards are declared inside the loop, so each iteration restores the settings before
        // the next case sets its own.
        DateLocale locale(c.pattern, c.separator);
        FourDigitYear flag(c.fourDigits);
        EXPECT_EQ(DBFDate().JulianToDisplay(day), c.shown) << c.pattern;
    }
}

// A pattern without a year part ignores the four-digit flag. DisplayPattern gives the upper-cased
// pattern, and the empty day displays as blanks as wide as that pattern, five here.
TEST(DbfDate, FourDigitYearFlagWithAPatternWithoutYearEnds) {
    DateLocale locale("dd/MM");
    FourDigitYear flag(true);
    EXPECT_EQ(DBFDate().DisplayPattern(), "DD/MM");
    EXPECT_EQ(DBFDate().JulianToDisplay(TdvDBFDate::EncodeJulian(2004, 3, 7)), "07/03");
    EXPECT_EQ(DBFDate().JulianToDisplay(0), "     ");
}

TEST(DbfDate, EmptyDayDisplaysAsBlanksOfThePatternLength) {
    DateLocale locale("MM/dd/yy");
    FourDigitYear flag(true);
    // The blanks match the widened length: MM/dd/yy with four-digit years is ten characters wide.
    EXPECT_EQ(DBFDate().JulianToDisplay(0), std::string(10, ' '));
}

// StorageToJulian also accepts display text laid out by the locale pattern, with blanks around it.
// A two-digit year of 49 falls in 2049, and 50 falls in 1950.
TEST(DbfDate, DisplayTextParsesBack) {
    struct Case {
        const char* pattern;
        const char* text;
        int year, month, day;
    } cases[] = {
        {"M/d/yyyy", "3/7/2004", 2004, 3, 7},   {"M/d/yyyy", " 12/31/1999 ", 1999, 12, 31},
        {"dd/MM/yyyy", "07/03/2004", 2004, 3, 7}, {"yyyy/MM/dd", "2004/03/07", 2004, 3, 7},
        {"M/d/yy", "3/7/49", 2049, 3, 7},       {"M/d/yy", "3/7/50", 1950, 3, 7},
    };
    for (const Case& c : cases) {
        DateLocale locale(c.pattern);
        EXPECT_EQ(DBFDate().StorageToJulian(c.text), TdvDBFDate::EncodeJulian(c.year, c.month, c.day))
            << c.pattern << " " << c.text;
    }
}

// Text that is neither the storage form nor a date of the pattern throws EConvertError, including
// the seven-digit 1999123. Impossible storage dates do not throw; they read as 2415019.
TEST(DbfDate, TextThatIsNoDateRaisesTheConversionError) {
    DateLocale locale("M/d/yyyy");
    for (const char* text : {"2/30/2001", "abc", "1/2/3/4", "13/1/2000", "1//2000", "1/2/20001", "7", "1999123"})
        EXPECT_THROW(DBFDate().StorageToJulian(text), EConvertError) << text;
}

TEST(DbfDate, DayOfWeekAndToday) {
    // DayOfWeek numbers Sunday as 1 through Saturday as 7, and gives 0 for the empty day 0.
    EXPECT_EQ(TdvDBFDate::DayOfWeek(TdvDBFDate::EncodeJulian(2004, 3, 7)), 1);  // a Sunday
    EXPECT_EQ(TdvDBFDate::DayOfWeek(TdvDBFDate::EncodeJulian(2004, 3, 13)), 7);
    EXPECT_EQ(TdvDBFDate::DayOfWeek(0), 0);
    // Today is compared with the local date that os::Now reports, encoded the same way.
    const os::LocalTime now = os::Now();
    EXPECT_EQ(TdvDBFDate::Today(), TdvDBFDate::EncodeJulian(now.year, now.month, now.day));
}

}  // namespace
