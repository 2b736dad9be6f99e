// The record output facility: fields, whole records, free-form records, misuse, units, ending a
// run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "rec.hpp"

namespace {

using rec::Item;
using rec::Layout;
using rec::RecordError;

// Pins down the text the record facility produces, from single fields up to whole records and the
// end of a process. A layout is parsed from its notation, a record is opened on a unit, items are
// fed in one by one, and the call flagged as last sends the finished line to the unit. Because the
// open record and the attached units persist between calls, the helper classes attach on
// construction and undo it on destruction. The tests that end the process run in a child, whose
// error stream is compared.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Wraps a single descriptor in the parentheses a layout requires. The field is returned by value,
// so it outlives the temporary Layout it came from; at(0) throws if the notation yields no field.
rec::Field field_of(const std::string& notation) {
  return Layout("(" + notation + ")").fields().at(0);
}

// Records of a unit collected in a string for the lifetime of the object.
class CapturedUnit {
 public:
  static constexpr int kUnit = 31;
  CapturedUnit() { rec::rec_attach_unit(kUnit, out_); }
  // The destructor body runs before the members are destroyed, so the unit is detached while its
  // stream still exists.
  ~CapturedUnit() { rec::rec_detach_unit(kUnit); }
  std::string text() const { return out_.str(); }

 private:
  std::ostringstream out_;
};

// Standard output's stream redirected into a string for the lifetime of the object.
class CapturedCout {
 public:
  // out_ is declared before saved_ and therefore constructed first, which this initializer needs
  // because it hands out the buffer of out_. Swapping the two members would use a stream that does
  // not exist yet.
  CapturedCout() : saved_(std::cout.rdbuf(out_.rdbuf())) {}
  // Without this, std::cout would keep pointing at a buffer that dies with the object.
  ~CapturedCout() { std::cout.rdbuf(saved_); }
  std::string text() const { return out_.str(); }

 private:
  std::ostringstream out_;
  std::streambuf* saved_;
};

// Feeds the items without ever marking one as the last; the empty Item sent with true then closes
// the record and adds no text. That way an empty list and a long one take the same path.
void print_fixed(int unit, const Layout& layout, const std::vector<Item>& items) {
  rec::rec_write_fmt(unit, layout);
  for (const Item& item : items) rec::rec_write_fmt_item(item, false);
  rec::rec_write_fmt_item(Item(), true);
}

// The free-form twin of print_fixed, closed by an empty Item in the same way.
void print_free(int unit, const std::vector<Item>& items) {
  rec::rec_write_list(unit);
  for (const Item& item : items) rec::rec_write_list_item(item, false);
  rec::rec_write_list_item(Item(), true);
}

struct FieldCase {
  const char* field;
  Item item;
  const char* expected;
};

TEST(Field, FormatsEveryKindExactly) {
  // Widths count every character: 10000 and -1234 both need five places, so I4 shows stars.
  // Rounding may carry into the exponent: 9.99999999999e5 becomes 0.1000000000E+07. As the
  // mantissa starts with 0., 1e99 has exponent 100 and loses its letter, while 1e-100 has -99 and
  // keeps it. Infinity is spelled out only where the whole word fits, so -Infinity needs nine
  // places and width 8 falls back to -Inf.
  const FieldCase cases[] = {
      {"I4", 0, "   0"},
      {"I4", -123, "-123"},
      {"I4", 10000, "****"},
      {"I4", -1234, "****"},
      {"I20", std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
      {"F5.2", 2.0, " 2.00"},
      {"F5.2", 0.1 + 0.1 + 0.1, " 0.30"},
      {"F5.2", -0.5, "-0.50"},
      {"F5.2", 123.0, "*****"},
      {"F12.2", 1e300, "************"},
      {"F3.0", 0.0, " 0."},
      // The zero before the point goes only when the field would overflow.
      {"F4.2", 0.5, "0.50"},
      {"F3.2", 0.5, ".50"},
      {"F4.2", -0.5, "-.50"},
      {"F2.2", 0.5, "**"},
      {"E10.4", 1.0, "0.1000E+01"},
      {"E9.4", 1.0, ".1000E+01"},
      {"E10.4", -1.0, "-.1000E+01"},
      {"E8.4", 1.0, "********"},
      // Negative zero and negative values that round to zero keep the sign.
      {"F5.2", -0.0, "-0.00"},
      {"F5.2", -0.001, "-0.00"},
      {"E18.10", -0.0, " -0.0000000000E+00"},
      // Exact ties go to the even digit; everything else rounds the exact binary value.
      {"F5.2", 0.125, " 0.12"},
      {"F5.2", 0.375, " 0.38"},
      {"F3.0", 2.5, " 2."},
      {"F3.0", 3.5, " 4."},
      {"E7.1", 2.5, "0.2E+01"},
      {"E7.1", 3.5, "0.4E+01"},
      {"F5.2", 1.005, " 1.00"},   // 1.00499999999999989...
      {"F5.2", 0.135, " 0.14"},   // 0.13500000000000000888...
      {"E7.1", 0.35, "0.3E+00"},  // 0.34999999999999997779...
      {"E18.10", 2.0, "  0.2000000000E+01"},
      {"E18.10", 0.0, "  0.0000000000E+00"},
      {"E18.10", -1.0, " -0.1000000000E+01"},
      {"E18.10", 0.1, "  0.1000000000E+00"},
      {"E18.10", 123456.789, "  0.1234567890E+06"},
      {"E18.4", 2.0, "        0.2000E+01"},
      {"E18.10", 9.99999999999e5, "  0.1000000000E+07"},
      // Exponents beyond +-99 drop the letter and take three digits.
      {"E11.4", 1e-101, " 0.1000-100"},
      {"E12.4", 1e200, "  0.1000+201"},
      {"E9.4", 1e200, ".1000+201"},
      {"E8.1", 1e99, " 0.1+100"},
      {"D10.1", 1e-100, "   0.1D-99"},
      {"E18.10", 5e-324, "  0.4940656458-323"},
      {"E18.10", DBL_MAX, "  0.1797693135+309"},
      {"D8.2", 1.0e-9, "0.10D-08"},
      {"D18.10", 2.0, "  0.2000000000D+01"},
      {"F5.2", kNaN, "  NaN"},
      {"E9.2", kNaN, "      NaN"},
      {"F2.2", kNaN, "**"},
      {"F8.2", kInf, "Infinity"},
      {"F9.2", -kInf, "-Infinity"},
      {"F8.2", -kInf, "    -Inf"},
      {"E4.1", kInf, " Inf"},
      {"F2.2", kInf, "**"},
  };
  for (const FieldCase& c : cases) {
    const std::string text = rec::format_field(field_of(c.field), c.item);
    EXPECT_EQ(text, c.expected) << c.field << " of " << rec::format_free_real(c.item.real());
  }
}

TEST(Field, RejectsAnItemOfTheWrongKind) {
  const FieldCase cases[] = {
      {"I4", 1.0, ""}, {"F5.2", 1, ""}, {"E18.10", 1, ""}, {"D8.2", "1.0", ""}, {"I4", Item(), ""},
  };
  for (const FieldCase& c : cases)
    EXPECT_THROW(rec::format_field(field_of(c.field), c.item), RecordError) << c.field;
  // These two fields are built by hand. A text field takes no item, and an exponent field without
  // digits cannot come from a Layout, which refuses E8.0 while parsing.
  EXPECT_THROW(rec::format_field(rec::Field{rec::Field::Kind::Text, "A", 0, 0, 'E'}, 1),
               RecordError);
  EXPECT_THROW(rec::format_field(rec::Field{rec::Field::Kind::Exponent, "", 8, 0, 'E'}, 1.0),
               RecordError);
}

TEST(Layout, ExpandsRepeatCounts) {
  // The repeats unfold to 1 + 1 + 2 + 1 + 3 = 8 fields, of which the blank and the text take no
  // item, leaving 6. Index 3 is the second copy of 2E18.10, so the checks below show that a copy
  // keeps its width and digits.
  const Layout layout(R"((1X,"A",2E18.10,I4,3F5.2))");
  EXPECT_EQ(layout.fields().size(), 8u);
  EXPECT_EQ(layout.numeric_fields(), 6);
  EXPECT_EQ(layout.fields()[3].kind, rec::Field::Kind::Exponent);
  EXPECT_EQ(layout.fields()[3].width, 18);
  EXPECT_EQ(layout.fields()[3].digits, 10);
}

struct MalformedCase {
  const char* notation;
  // Counted from 1, and it may lie one past the end: (1X has three characters and fails at 4,
  // where the closing parenthesis should be. An unterminated text is reported at its opening
  // quote, and a number out of range at its first digit.
  int position;
};

TEST(Layout, MalformedNotationThrowsNamingTheLayoutAndThePosition) {
  const MalformedCase cases[] = {
      {"", 1},        {"1X", 1},   {"1X)", 1},   {"(1X", 4},    {"(F5.2", 6},   {"(I4))", 5},
      {"(\"abc)", 2}, {"(I)", 3},  {"(I0)", 3},  {"(F5)", 4},   {"(F5.)", 5},   {"(E8.0)", 5},
      {"(D8.0)", 5},  {"(Q4)", 2}, {"(I4,)", 5}, {"(,I4)", 2},  {"(I4 I5)", 5}, {"((I4))", 2},
      {"(X)", 2},     {"(0X)", 2}, {"(0I4)", 2}, {"(I4.2)", 4}, {"(I1000)", 3}, {"(3)", 3},
  };
  for (const MalformedCase& c : cases) {
    try {
      Layout layout(c.notation);
      // Reached only if the constructor accepted the notation; an exception of another type is not
      // caught here and fails the test as well.
      ADD_FAILURE() << c.notation << " was accepted";
    } catch (const RecordError& error) {
      EXPECT_THAT(error.what(), testing::HasSubstr(c.notation));
      EXPECT_THAT(error.what(), testing::HasSubstr("position " + std::to_string(c.position)))
          << c.notation;
    }
  }
}

struct RecordCase {
  const char* layout;
  std::vector<Item> items;
  const char* expected;
};

TEST(Record, WritesTheLayoutCharacterForCharacter) {
  // Besides plain layouts, the cases cover trailing blanks that must survive, a layout without
  // fields that still yields an empty line, doubled quotes that stand for one, and blanks or
  // lower-case letters inside the notation.
  const RecordCase cases[] = {
      {R"((1X,"X =",F5.2,"    Y =",2E18.10,"    NSTEP =",I4))",
       {0.0, 2.0, 0.0, 0},
       " X = 0.00    Y =  0.2000000000E+01  0.0000000000E+00    NSTEP =   0"},
      {R"((" EXIT OF ERK8 AT X=",E18.4))", {2.0}, " EXIT OF ERK8 AT X=        0.2000E+01"},
      {R"(("       tol=",D8.2))", {1.0e-9}, "       tol=0.10D-08"},
      {R"((" fcn=",I5," step=",I4," accpt=",I4," rejct=",I3))",
       {1234, 56, 50, 6},
       " fcn= 1234 step=  56 accpt=  50 rejct=  6"},
      {R"((2X,"A",I1,"B",I1,"C"))", {1, 2}, "  A1B2C"},
      {R"((" TEXT ONLY",3X))", {}, " TEXT ONLY   "},
      {"()", {}, ""},
      {R"(("it""s",'a''b'))", {}, "it\"sa'b"},
      {" ( 2I3 , 1X , i2 ) ", {1, 2, 3}, "  1  2  3"},
  };
  for (const RecordCase& c : cases) {
    CapturedUnit unit;
    // The temporary Layout lives until this statement ends, which is long enough because
    // print_fixed closes the record before it returns.
    print_fixed(CapturedUnit::kUnit, Layout(c.layout), c.items);
    EXPECT_EQ(unit.text(), std::string(c.expected) + "\n") << c.layout;
  }
}

TEST(Record, TheSolutionTableLineHasSixtySevenCharacters) {
  static const Layout line(R"((1X,"X =",F5.2,"    Y =",2E18.10,"    NSTEP =",I4))");
  CapturedUnit unit;
  rec::rec_print(CapturedUnit::kUnit, line, 0.0, 2.0, 0.0, 0);
  // The fields add up to 1 + 3 + 5 + 7 + 2 * 18 + 11 + 4 = 67, and the line end makes one more.
  EXPECT_EQ(unit.text().size(), 67u + 1u);
}

TEST(Record, ReachesTheUnitOnlyWhenFinishedAndInCallOrder) {
  // This layout is named, not temporary, because its record stays open across several calls.
  const Layout layout(R"((I2," END"))");
  CapturedUnit unit;
  rec::rec_write_fmt(CapturedUnit::kUnit, layout, 5);
  EXPECT_EQ(unit.text(), "");
  // Finishing also emits the text behind the last numeric field, here END, although no item asks
  // for it.
  rec::rec_write_fmt_item(Item(), true);
  rec::rec_write_list(CapturedUnit::kUnit, "A");
  rec::rec_write_list_item(1, false);
  // The second record is already open with two items, yet the unit still shows only the first one.
  EXPECT_EQ(unit.text(), " 5 END\n");
  rec::rec_write_list_item(2.5, true);
  EXPECT_EQ(unit.text(), " 5 END\n A 1 2.5\n");
}

struct FreeCase {
  std::vector<Item> items;
  const char* expected;
};

TEST(FreeForm, OneBlankThenTheItemsSeparatedByBlanks) {
  // The leading blank belongs to the record, so a text that starts with its own blank ends up with
  // two, and a record without items is that single blank. Reals get as many digits as are needed
  // to tell them apart: 0.1 + 0.2 prints 17 significant digits, 2.0 just 2.
  const FreeCase cases[] = {
      {{" WRONG INPUT IWORK(1)=", -5}, "  WRONG INPUT IWORK(1)= -5"},
      {{}, " "},
      {{" MORE THAN NMAX =", 100000, "STEPS ARE NEEDED"},
       "  MORE THAN NMAX = 100000 STEPS ARE NEEDED"},
      {{" STEP SIZE TOO SMALL, H=", 1e-20}, "  STEP SIZE TOO SMALL, H= 1e-20"},
      {{0.1 + 0.2, 2.0, -0.0, 5e-324, 1e21}, " 0.30000000000000004 2 -0 5e-324 1e+21"},
  };
  for (const FreeCase& c : cases) {
    CapturedUnit unit;
    print_free(CapturedUnit::kUnit, c.items);
    EXPECT_EQ(unit.text(), std::string(c.expected) + "\n");
  }
}

TEST(Record, MisuseThrowsAndDropsTheOpenRecord) {
  const Layout integer("(I4)");
  const Layout two_integers("(I4,I4)");
  const Layout fixed("(F5.2)");
  const Layout exponent("(E18.10)");
  const int u = CapturedUnit::kUnit;
  // The layouts are captured by reference and outlive the calls. Errors surface as early as they
  // can be known: a wrong first item already throws in rec_write_fmt, while a missing item shows
  // only when the record is finished.
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"a real for an I field", [&] { rec::rec_print(u, integer, 1.0); }},
      {"a real as the first item", [&] { rec::rec_write_fmt(u, integer, 1.0); }},
      {"an integer for an F field", [&] { rec::rec_print(u, fixed, 1); }},
      {"an integer for an E field", [&] { rec::rec_print(u, exponent, 1); }},
      {"a text in a fixed layout", [&] { rec::rec_print(u, integer, "1"); }},
      {"more items than fields", [&] { rec::rec_print(u, integer, 1, 2); }},
      {"fewer items than fields", [&] { rec::rec_print(u, two_integers, 1); }},
      {"a record while one is open",
       [&] {
         rec::rec_write_list(u);
         rec::rec_write_fmt(u, integer);
       }},
      {"a layout item without a record", [&] { rec::rec_write_fmt_item(1, true); }},
      {"a free item without a record", [&] { rec::rec_write_list_item(1, true); }},
      {"a layout item on a free-form record",
       [&] {
         // The two families of calls share one open record, so an item of the wrong family is
         // refused even though a record is open.
         rec::rec_write_list(u);
         rec::rec_write_fmt_item(1, true);
       }},
      {"a free item on a fixed-layout record",
       [&] {
         rec::rec_write_fmt(u, integer);
         rec::rec_write_list_item(1, true);
       }},
  };
  for (const auto& [name, misuse] : cases) {
    CapturedUnit unit;
    EXPECT_THROW(misuse(), RecordError) << name;
    // Printing again straight after the exception works only if the open record was dropped, since
    // a second open record is itself an error. The exact text also shows that nothing of the
    // failed record leaked out.
    rec::rec_print_list(u, "NEXT");
    EXPECT_EQ(unit.text(), " NEXT\n") << name;
  }
}

TEST(Unit, EveryUnitNobodyAttachedWritesToStandardOutput) {
  CapturedCout cout;
  // The unit number doubles as the item, so each output line names the unit it was sent to.
  for (const int unit : {6, 7, 123}) rec::rec_print_list(unit, unit);
  EXPECT_EQ(cout.text(), " 6\n 7\n 123\n");
}

TEST(Unit, AttachedUnitsAreSeparateAndDetachingReverts) {
  CapturedCout cout;
  std::ostringstream six;
  std::ostringstream seven;
  rec::rec_attach_unit(6, six);
  rec::rec_attach_unit(7, seven);
  rec::rec_print_list(6, "to six");
  rec::rec_print_list(7, "to seven");
  // Both units are detached before the local streams go out of scope. Unit 6 then falls back to
  // standard output, not to the stream that was attached last.
  rec::rec_detach_unit(6);
  rec::rec_detach_unit(7);
  rec::rec_print_list(6, "to stdout");
  EXPECT_EQ(six.str(), " to six\n");
  EXPECT_EQ(seven.str(), " to seven\n");
  EXPECT_EQ(cout.text(), " to stdout\n");
}

TEST(Unit, ReentrancyLevelHasNoVisibleEffect) {
  CapturedUnit unit;
  rec::rec_set_reentrancy(2);
  rec::rec_print_list(CapturedUnit::kUnit, 1);
  rec::rec_set_reentrancy(0);
  rec::rec_print_list(CapturedUnit::kUnit, 2);
  EXPECT_EQ(unit.text(), " 1\n 2\n");
}

// In the child, standard output is sent to standard error, where the death test reads it.
void merge_stdout_into_stderr() { dup2(STDERR_FILENO, STDOUT_FILENO); }

TEST(RecStopDeathTest, EndsWithStatusZeroAfterTheOutputSoFar) {
  // The statement runs in a child process, and the matcher sees all of its error stream. Eq
  // therefore demands that the pending record is flushed on the way out and that rec_stop adds no
  // text of its own.
  EXPECT_EXIT(
      {
        merge_stdout_into_stderr();
        rec::rec_print_list(6, "BEFORE STOP");
        rec::rec_stop();
      },
      testing::ExitedWithCode(0), testing::Eq(" BEFORE STOP\n"));
}

TEST(RecBoundsFaultDeathTest, ReportsAfterTheOutputSoFarAndFails) {
  struct Case {
    rec::Bound which;
    int position;
    const char* array;
    long value;
    long bound;
    const char* message;
  };
  // Each case is one step outside its range: 0 below the lower bound 1, and 24 above the upper
  // bound 23.
  const Case cases[] = {
      {rec::Bound::Lower, 1, "Y", 0, 1,
       "Subscript #1 of the array Y has value 0 which is less than the lower bound of 1"},
      {rec::Bound::Upper, 2, "IWORK", 24, 23,
       "Subscript #2 of the array IWORK has value 24 which is greater than the upper bound of 23"},
  };
  for (const Case& c : cases) {
    // StartsWith requires the earlier record to come out before the report, so pending output must
    // be flushed first. EndsWith fixes the wording of the message but leaves room for other text
    // ahead of it. The status is 2, unlike the 0 of a normal stop.
    EXPECT_EXIT(
        {
          merge_stdout_into_stderr();
          rec::rec_print_list(6, "BEFORE");
          rec::rec_bounds_fault(c.which, c.position, c.array, c.value, c.bound);
        },
        testing::ExitedWithCode(2),
        testing::AllOf(testing::StartsWith(" BEFORE\n"),
                       testing::EndsWith(std::string(c.message) + "\n")));
  }
}

}  // namespace
