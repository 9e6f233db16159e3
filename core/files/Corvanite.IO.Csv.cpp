#include "Corvanite.IO.Csv.h"

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Cell.h"
#include "Corvanite.DateSerial.h"
#include "Corvanite.Formula.TextNumber.h"
#include "Corvanite.Formula.Values.h"
#include "Corvanite.IO.Files.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

constexpr char16_t kQuote = u'"';
constexpr char16_t kCR = u'\r';
constexpr char16_t kLF = u'\n';
constexpr char16_t kReplacementUnit = 0xFFFD;
constexpr size_t kDetectLimit = 4096;
constexpr size_t kReadChunk = 256 * 1024;
constexpr size_t kWriteChunk = 64 * 1024;
// From this size on an import parses on a second thread.
constexpr size_t kParallelImportBytes = 1024 * 1024;

const char16_t* const kSheetIndexOutOfRange = u"Sheet index out of range";
const char16_t* const kCsvImportCancelled = u"CSV import cancelled";

// The index of the first unit from AFrom on that is one of the four, or
// ACount; bytes are compared sixteen at a time.
template <typename TChar>
size_t FindAny(const TChar* AData, size_t AFrom, size_t ACount, TChar A, TChar B, TChar C, TChar D) noexcept {
  size_t j = AFrom;
#if defined(__SSE2__)
  if constexpr (sizeof(TChar) == 1) {
    // Broadcast from a whole register (a byte stored and read back as four stalls).
    const auto all = [](TChar AUnit) {
      return _mm_set1_epi32(static_cast<int>(0x01010101u * static_cast<uint8_t>(AUnit)));
    };
    const __m128i a = all(A), b = all(B), c = all(C), d = all(D);
    for (; j + 16 <= ACount; j += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(AData + j));
      const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b)),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, c), _mm_cmpeq_epi8(v, d)));
      if (const int mask = _mm_movemask_epi8(hit); mask != 0) return j + static_cast<size_t>(__builtin_ctz(mask));
    }
  }
#endif
  for (; j < ACount; ++j) {
    const TChar u = AData[j];
    if (u == A || u == B || u == C || u == D) break;
  }
  return j;
}

// The one state machine of delimited text, fed piece by piece, over UTF-16
// code units or UTF-8 bytes (whose ASCII bytes are never part of another
// character). With ARecords, CR LF, LF and CR outside quotes end a record
// (inside quotes each is one LF of the field); without, they are ordinary
// characters. The sink receives Field(std::basic_string_view<TChar>) for
// every field and RecordEnd() after the last field of each record. A field
// that lies whole in one piece is handed over in place.
template <bool ARecords, typename TSink, typename TChar = char16_t>
class TDelimitedScanner {
 public:
  using TView = std::basic_string_view<TChar>;

  TDelimitedScanner(char16_t ADelimiter, TSink& ASink) : FDelimiter(static_cast<TChar>(ADelimiter)), FSink(ASink) {}

  void Feed(const TChar* AData, size_t ACount) {
    constexpr TChar kQ = '"', kR = '\r', kN = '\n';
    size_t i = 0;
    while (i < ACount) {
      if (FPendingCR) {
        FPendingCR = false;
        if (AData[i] == kN) {
          ++i;
          continue;
        }
      }
      if constexpr (ARecords && sizeof(TChar) == 1) {
        // Whole records in the bytes: 64 at a time while no field is under way.
        if (!FInQuotes && FField.empty() && ACount - i >= kBlock) {
          if (const size_t next = ScanBlocks(AData, i, ACount); next != i) {
            i = next;
            continue;
          }
        }
      }
      FOpen = true;
      if (FInQuotes) {
        if (FPendingQuote) {
          FPendingQuote = false;
          if (AData[i] == kQ) {
            FField.push_back(kQ);
            ++i;
            continue;
          }
          FInQuotes = false;
          continue;  // read the character again outside quotes
        }
        const TChar end = ARecords ? kR : kQ;  // inside quotes only CR is read otherwise
        const size_t j = FindAny(AData, i, ACount, kQ, kQ, end, end);
        if (j + 1 < ACount && AData[j] == kQ && FField.empty()) {
          // "text" closed right before a delimiter or line end: the field as it lies.
          const TChar next = AData[j + 1];
          if (next == FDelimiter || (ARecords && (next == kR || next == kN))) {
            FInQuotes = false;
            FSink.Field(TView(AData + i, j - i));
            i = j + 2;
            if (next != FDelimiter) EndRecord(next == kR);
            continue;
          }
        }
        FField.append(AData + i, j - i);
        if (j == ACount) return;
        if (AData[j] == kQ) {
          FPendingQuote = true;
        } else {
          FField.push_back(kN);
          FPendingCR = true;
        }
        i = j + 1;
        continue;
      }
      const TChar delimiter = FDelimiter;
      const size_t j = ARecords ? FindAny(AData, i, ACount, kQ, delimiter, kR, kN)
                                : FindAny(AData, i, ACount, kQ, delimiter, kQ, kQ);
      if (j == ACount) {
        FField.append(AData + i, j - i);
        return;
      }
      const TChar c = AData[j];
      if (c == kQ) {
        if constexpr (ARecords) {
          if (j == i && FField.empty()) {
            if (const size_t next = QuotedField(AData, i, ACount); next != 0) {
              i = next;
              continue;
            }
          }
        }
        FField.append(AData + i, j - i);
        FInQuotes = true;
      } else {
        if (FField.empty()) {
          FSink.Field(TView(AData + i, j - i));
        } else {
          FField.append(AData + i, j - i);
          EndField();
        }
        if (c != delimiter) EndRecord(c == kR);
      }
      i = j + 1;
    }
  }

  // Ends the input: the last record unless a line break closed it (in
  // record mode); the last field always (in line mode).
  void Finish() {
    if (!ARecords || FOpen) {
      EndField();
      FSink.RecordEnd();
    }
    FOpen = false;
    FInQuotes = false;
    FPendingQuote = false;
    FPendingCR = false;
  }

 private:
  // A field that opens with the quote at AData[AAt] and closes in this piece
  // with a quote right before a delimiter or line end, with no CR inside:
  // handed over (its doubled quotes made single) as the state machine would,
  // returning the index after the delimiter or line end. 0 for any other
  // field, which the state machine then reads from the quote on.
  size_t QuotedField(const TChar* AData, size_t AAt, size_t ACount) {
    constexpr TChar kQ = '"', kR = '\r', kN = '\n';
    size_t k = AAt + 1;
    bool doubled = false;
    size_t end = 0;
    TChar after = 0;
    while (true) {
      const size_t q = FindAny(AData, k, ACount, kQ, kQ, kR, kR);
      if (q + 1 >= ACount || AData[q] != kQ) return 0;
      after = AData[q + 1];
      if (after == kQ) {
        doubled = true;
        k = q + 2;
        continue;
      }
      if (after != FDelimiter && after != kR && after != kN) return 0;
      end = q;
      break;
    }
    if (!doubled) {
      FSink.Field(TView(AData + AAt + 1, end - AAt - 1));
    } else {
      for (size_t from = AAt + 1; from < end;) {
        const size_t q = FindAny(AData, from, end, kQ, kQ, kQ, kQ);
        FField.append(AData + from, q - from);
        if (q == end) break;
        FField.push_back(kQ);
        from = q + 2;
      }
      EndField();
    }
    if (after != FDelimiter) EndRecord(after == kR);
    return end + 2;
  }
  static constexpr size_t kBlock = 64;

  // The quotes, the delimiters and line breaks, and the CRs among the 64
  // bytes from AData, a bit for each.
  struct TBlockMasks {
    uint64_t Quotes = 0;
    uint64_t Ends = 0;
    uint64_t CRs = 0;
  };
  TBlockMasks MasksOf(const TChar* AData) const noexcept {
    TBlockMasks m;
#if defined(__SSE2__)
    const __m128i q = _mm_set1_epi8('"'), d = _mm_set1_epi8(static_cast<char>(FDelimiter));
    const __m128i r = _mm_set1_epi8('\r'), n = _mm_set1_epi8('\n');
    for (size_t k = 0; k < kBlock; k += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(AData + k));
      const __m128i cr = _mm_cmpeq_epi8(v, r);
      const auto bits = [k](__m128i AHits) {
        return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(AHits))) << k;
      };
      m.Quotes |= bits(_mm_cmpeq_epi8(v, q));
      m.Ends |= bits(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, d), cr), _mm_cmpeq_epi8(v, n)));
      m.CRs |= bits(cr);
    }
#else
    for (size_t k = 0; k < kBlock; ++k) {
      const TChar c = AData[k];
      const uint64_t bit = uint64_t{1} << k;
      if (c == '"') m.Quotes |= bit;
      if (c == FDelimiter || c == '\r' || c == '\n') m.Ends |= bit;
      if (c == '\r') m.CRs |= bit;
    }
#endif
    return m;
  }
  // Bit k set when an odd number of the bits 0..k are set in AQuotes: the
  // bytes inside quotes (a doubled quote leaves and enters again).
  static uint64_t InsideQuotes(uint64_t AQuotes) noexcept {
    uint64_t x = AQuotes;
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
  }
  // Reads the fields that end within 64-byte windows from AAt on (a field
  // starts at AAt, outside quotes), as the state machine would; returns
  // where the first field not read starts (AAt when none ends in the window).
  size_t ScanBlocks(const TChar* AData, size_t AAt, size_t ACount) {
    constexpr TChar kR = '\r', kN = '\n';
    size_t i = AAt;
    while (ACount - i >= kBlock) {
      const TChar* block = AData + i;
      const TBlockMasks m = MasksOf(block);
      uint64_t ends = m.Ends & ~InsideQuotes(m.Quotes);
      if (ends == 0) break;
      size_t start = 0;
      while (ends != 0) {
        const auto at = static_cast<size_t>(std::countr_zero(ends));
        ends &= ends - 1;
        const uint64_t field = ((uint64_t{1} << at) - 1) & ~((uint64_t{1} << start) - 1);
        const uint64_t quotes = m.Quotes & field;
        FOpen = true;
        if (quotes == 0) {
          FSink.Field(TView(block + start, at - start));
        } else if (at - start >= 2 && quotes == ((uint64_t{1} << start) | (uint64_t{1} << (at - 1))) &&
                   (m.CRs & field) == 0) {
          FSink.Field(TView(block + start + 1, at - start - 2));  // "text" as it lies
        } else {
          Unquote(block + start, at - start);
        }
        const TChar c = block[at];
        start = at + 1;
        if (c == FDelimiter) continue;
        EndRecord(false);
        if (c == kR) {
          if (i + at + 1 == ACount) {
            FPendingCR = true;
          } else if (block[at + 1] == kN) {
            ++start;
            if (at + 1 < kBlock) ends &= ~(uint64_t{1} << (at + 1));
          }
        }
      }
      i += start;
    }
    return i;
  }
  // A whole field that holds quotes or a CR inside quotes, as the state
  // machine reads it: each quote switches quoting, a doubled one inside
  // quotes is one quote, CR and CR LF inside quotes are one LF.
  void Unquote(const TChar* AData, size_t ACount) {
    constexpr TChar kQ = '"', kR = '\r', kN = '\n';
    bool inside = false;
    for (size_t k = 0; k < ACount; ++k) {
      const TChar c = AData[k];
      if (c == kQ) {
        if (inside && k + 1 < ACount && AData[k + 1] == kQ) {
          FField.push_back(kQ);
          ++k;
        } else {
          inside = !inside;
        }
      } else if (c == kR) {
        FField.push_back(kN);
        if (k + 1 < ACount && AData[k + 1] == kN) ++k;
      } else {
        FField.push_back(c);
      }
    }
    EndField();
  }
  void EndField() {
    FSink.Field(TView(FField));
    FField.clear();
  }
  void EndRecord(bool AByCR) {
    FSink.RecordEnd();
    FOpen = false;
    FPendingCR = AByCR;
  }

  TChar FDelimiter;
  TSink& FSink;
  std::basic_string<TChar> FField;
  bool FInQuotes = false;
  bool FPendingQuote = false;  // a quote inside quotes: doubled or closing?
  bool FPendingCR = false;     // a CR ended something: skip an LF that follows
  bool FOpen = false;          // the current record has begun
};

struct TRowsSink {
  TDelimitedRows& Rows;
  TDelimitedRow Row;
  void Field(std::u16string_view AField) { Row.emplace_back(AField); }
  void RecordEnd() { Rows.push_back(std::move(Row)); Row.clear(); }
};

// Digits of a number's whole part as written (before any decimal separator
// or exponent): 16 or more make a code, not a number.
template <typename TChar>
int32_t WholeDigits(std::basic_string_view<TChar> AText, char16_t ADecimal) noexcept {
  int32_t digits = 0;
  for (const TChar c : AText) {
    const auto unit = static_cast<char16_t>(static_cast<std::make_unsigned_t<TChar>>(c));
    if (unit == ADecimal || unit == u'e' || unit == u'E') break;
    if (unit >= u'0' && unit <= u'9') ++digits;
  }
  return digits;
}

// The number-format code that shows a value as its text was written;
// empty for General (grouped digits too). Forms with the same FormKey share the code.
std::u16string FormatCodeOf(const TTextNumberForm& AForm) { return NumberFormatOfTextForm(AForm, false); }

// What FormatCodeOf depends on, as a small number (below 256); 0 for General.
static_assert(TTextNumberForm::tnkDateTime < 16);
uint32_t FormKey(const TTextNumberForm& AForm) noexcept {
  switch (AForm.Kind) {
    case TTextNumberForm::tnkPercent:
    case TTextNumberForm::tnkCurrency:
      return AForm.Kind << 4 | (AForm.Decimals > 0 ? 1u : 0u);
    case TTextNumberForm::tnkDate:
    case TTextNumberForm::tnkTime:
    case TTextNumberForm::tnkDateTime:
      return AForm.Kind << 4 | (AForm.IsoDate && AForm.DateSeparator == u'-' ? 1u : 0u) | (AForm.Seconds ? 2u : 0u) |
             (AForm.AmPm ? 4u : 0u);
    default: return 0;
  }
}

// What field reading takes from the locale, read once per import.
struct TFieldLocale {
  char16_t Decimal;
  std::u16string Currency;
  std::string CurrencyUtf8;
  bool DotDates;  // "." separates the numbers of the locale's dates
  // Bit n set when a month name (the locale's or English) may start with
  // the ASCII letter 'a' + n; the length of the shortest name.
  uint32_t MonthInitials;
  size_t ShortestMonth;
  bool Date1904;  // the workbook's dates count from 1904

  [[nodiscard]] static TFieldLocale Current(bool ADate1904) {
    const TLocaleSettings& locale = LocaleSettings();
    TFieldLocale result{locale.DecimalSeparator, locale.CurrencySymbol, Utf16ToUtf8(locale.CurrencySymbol),
                        locale.DateSeparator == u'.', 0, 0, ADate1904};
    result.MonthInitials = MonthNameInitials(result.ShortestMonth);
    return result;
  }
};

// The first look at a field, before the whole rule.
enum class TFieldLook { Number, Logical, Text, Rule };

// A plain number (with fewer than 16 whole digits), TRUE or FALSE in any
// case (ANumber 1 or 0), a text for certain, or else a field for the whole
// rule. The same over
// UTF-16 code units and over the UTF-8 bytes of a field without NUL.
template <typename TChar>
TFieldLook LookAtField(std::basic_string_view<TChar> AField, const TFieldLocale& ALocale, double& ANumber) {
  // A number starts with a blank, a sign, a digit or the decimal separator: not with a letter.
  const auto letter = [](TChar c) { return (c >= TChar('a') && c <= TChar('z')) || (c >= TChar('A') && c <= TChar('Z')); };
  const bool startsWithLetter =
      !AField.empty() && letter(AField.front()) && static_cast<char16_t>(AField.front()) != ALocale.Decimal;
  if (!startsWithLetter && TryTextToNumber(AField, ALocale.Decimal, ANumber)) {
    if (AField.size() >= 16 && WholeDigits(AField, ALocale.Decimal) >= 16) return TFieldLook::Text;
    return TFieldLook::Number;
  }
  const auto upper = [](TChar c) { return c >= TChar('a') && c <= TChar('z') ? static_cast<TChar>(c - 32) : c; };
  const auto is = [&](const char* AWord) {
    for (size_t i = 0; i < AField.size(); ++i)
      if (upper(AField[i]) != static_cast<TChar>(AWord[i])) return false;
    return true;
  };
  if ((AField.size() == 4 && is("TRUE")) || (AField.size() == 5 && is("FALSE"))) {
    ANumber = AField.size() == 4 ? 1 : 0;
    return TFieldLook::Logical;
  }
  // A field that starts with a letter reads as a value only as a date with
  // a month name and a year, or with a currency symbol: without a digit it
  // stays text.
  size_t first = 0;
  while (first < AField.size() && (AField[first] == TChar(' ') || AField[first] == TChar('\t'))) ++first;
  if (first == AField.size()) return TFieldLook::Rule;
  const TChar c = upper(AField[first]);
  if (c < TChar('A') || c > TChar('Z')) return TFieldLook::Rule;
  const auto rest = AField.substr(first);
  // The first unit is compared in place before the whole symbol.
  if constexpr (std::is_same_v<TChar, char>) {
    const std::string& currency = ALocale.CurrencyUtf8;
    if (currency.empty() || (rest.front() == currency.front() && rest.starts_with(currency))) return TFieldLook::Rule;
  } else {
    const std::u16string& currency = ALocale.Currency;
    if (currency.empty() || (rest.front() == currency.front() && rest.starts_with(currency))) return TFieldLook::Rule;
  }
  // Otherwise only a month name starts a value: a first word of ASCII
  // letters that cannot be one leaves a text.
  size_t word = 0;
  while (word < rest.size() && upper(rest[word]) >= TChar('A') && upper(rest[word]) <= TChar('Z')) ++word;
  const bool asciiWord = word == rest.size() || static_cast<std::make_unsigned_t<TChar>>(rest[word]) < 0x80;
  if (asciiWord && ((ALocale.MonthInitials & (1u << (c - TChar('A')))) == 0 || word < ALocale.ShortestMonth))
    return TFieldLook::Text;
  for (size_t i = word; i < rest.size(); ++i)
    if (rest[i] >= TChar('0') && rest[i] <= TChar('9')) return TFieldLook::Rule;
  return TFieldLook::Text;
}

// The whole rule for a field that LookAtField sent to it: a number with the
// form it was written in, or nothing (the field stays text). Numbers with 16
// or more whole digits and dates without a year stay text, so that codes
// keep their digits and letters.
bool TryRuleValue(std::u16string_view AField, const TFieldLocale& ALocale, double& ANumber, TTextNumberForm& AForm) {
  if (!TryDecoratedTextToNumber(AField, ANumber, AForm)) return false;
  const bool dated = AForm.Kind == TTextNumberForm::tnkDate || AForm.Kind == TTextNumberForm::tnkDateTime;
  if (dated && (!AForm.YearGiven || (AForm.DateSeparator == u'.' && !ALocale.DotDates))) return false;
  return dated || AForm.Kind == TTextNumberForm::tnkTime || AField.size() < 16 ||
         WholeDigits(AField, ALocale.Decimal) < 16;
}

// Code units appended without being zeroed first: room is claimed, then written.
class TUnitBuffer {
 public:
  [[nodiscard]] size_t size() const noexcept { return FSize; }
  [[nodiscard]] std::u16string_view View() const noexcept { return {FData.get(), FSize}; }
  // Room for ACount more units, to be written through the pointer.
  char16_t* Extend(size_t ACount) {
    if (ACount > FCapacity - FSize) Grow(ACount);
    char16_t* room = FData.get() + FSize;
    FSize += ACount;
    return room;
  }
  void Append(std::u16string_view AText) {
    if (!AText.empty()) std::memcpy(Extend(AText.size()), AText.data(), AText.size() * sizeof(char16_t));
  }
  // Keeps the first ASize units (ASize <= size()).
  void Truncate(size_t ASize) noexcept { FSize = ASize; }
  void Clear() noexcept { FSize = 0; }

 private:
  void Grow(size_t ACount) {
    if (ACount > SIZE_MAX / sizeof(char16_t) - FSize) throw std::length_error("text too long");
    const size_t capacity = std::max({FSize + ACount, FCapacity * 2, size_t{4096}});
    auto grown = std::make_unique_for_overwrite<char16_t[]>(capacity);
    if (FSize > 0) std::memcpy(grown.get(), FData.get(), FSize * sizeof(char16_t));
    FData = std::move(grown);
    FCapacity = capacity;
  }
  std::unique_ptr<char16_t[]> FData;
  size_t FSize = 0;
  size_t FCapacity = 0;
};

// Writes AField's bytes as UTF-16 units to AOut (room for AField.size()
// units) while they are 1 to 0x7F; false, with AOut partly written, at the
// first other byte.
bool WidenPlainAscii(std::string_view AField, char16_t* AOut) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(AField.data());
  const size_t n = AField.size();
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if (_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, zero))) != 0) return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(AOut + i), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(AOut + i + 8), _mm_unpackhi_epi8(v, zero));
  }
#endif
  for (; i < n; ++i) {
    const unsigned char c = p[i];
    if (c == 0 || c >= 0x80) return false;
    AOut[i] = c;
  }
  return true;
}

// A field of the bytes "yyyy-m-d" that the whole rule reads as a date (one
// of the years 1900 to 9999 that exists, and in the 1904 system one from
// 1904 on): its serial. False for any other field, which takes the whole rule.
bool TryIsoDateBytes(std::string_view AField, bool ADate1904, double& ASerial) noexcept {
  if (AField.size() < 8 || AField.size() > 10 || AField[4] != '-') return false;
  int32_t parts[3] = {0, 0, 0};
  int32_t digits[3] = {0, 0, 0};
  int part = 0;
  for (const char c : AField) {
    if (c == '-') {
      if (++part == 3) return false;
    } else if (c >= '0' && c <= '9') {
      parts[part] = parts[part] * 10 + (c - '0');
      ++digits[part];
    } else {
      return false;
    }
  }
  if (part != 2 || digits[0] != 4 || digits[1] < 1 || digits[1] > 2 || digits[2] < 1 || digits[2] > 2) return false;
  if (parts[0] < 1900 || parts[1] < 1 || parts[1] > 12 || parts[2] < 1) return false;
  if (!EncodeDateSerial(parts[0], parts[1], parts[2], ASerial)) return false;
  if (ADate1904) {
    if (ASerial < static_cast<double>(kDate1904Offset)) return false;
    ASerial -= static_cast<double>(kDate1904Offset);
  }
  return true;
}

// The form of a date read from "yyyy-m-d".
TTextNumberForm IsoDateForm() noexcept {
  TTextNumberForm form;
  form.Kind = TTextNumberForm::tnkDate;
  form.YearGiven = form.IsoDate = true;
  form.DateSeparator = u'-';
  return form;
}

// A run of parsed records on their way to the sheet: each record's cells,
// their texts one after another, and the number forms first met in it.
struct TRecordBlock {
  struct TPending {
    TCellValueKind Kind;
    uint8_t FormKey;  // a number read with a format: its form's key, else 0
    int32_t Col;
    uint64_t Bits;      // a number's (for a logical 1 or 0); a text: where it starts in the block's text
    uint32_t TextSize;  // a text: its length and TCellStore::TextHash
    uint32_t TextHash;
    [[nodiscard]] double Number() const noexcept { return std::bit_cast<double>(Bits); }
  };
  struct TRecord {
    int32_t Row;
    size_t End;  // one past its last cell in Cells
  };
  std::vector<TRecord> Records;
  std::vector<TPending> Cells;
  TUnitBuffer Text;
  std::vector<std::pair<uint32_t, TTextNumberForm>> NewForms;
  // Bytes of the input read when the block was handed over.
  uint64_t ReadBytes = 0;
  // Rows and texts the whole input is expected to hold (0: no estimate).
  int32_t ReserveRows = 0;
  size_t ReserveTexts = 0;

  [[nodiscard]] std::u16string_view TextOf(const TPending& ACell) const noexcept {
    return Text.View().substr(static_cast<size_t>(ACell.Bits), ACell.TextSize);
  }
  void Clear() {
    Records.clear();
    Cells.clear();
    Text.Clear();
    NewForms.clear();
    ReserveRows = 0;
    ReserveTexts = 0;
  }
};

// Reads each field into a record block, left to right and top to bottom;
// positions beyond the sheet are read and dropped. Full blocks go to AEmit,
// which hands back an emptied block to go on with. Touches no workbook, so
// it may run beside the thread that stores the blocks.
class TRecordSink {
 public:
  using TEmit = std::function<void(std::unique_ptr<TRecordBlock>&)>;
  static constexpr size_t kBlockRecords = 2048;
  static constexpr size_t kBlockText = 128 * 1024;

  TRecordSink(const TFieldLocale& ALocale, TEmit AEmit)
      : FLocale(ALocale), FEmit(std::move(AEmit)), FBlock(std::make_unique<TRecordBlock>()) {}

  // A field as UTF-8 bytes: numbers are read from the bytes, and only other
  // fields are decoded (invalid sequences and NUL read as U+FFFD).
  void Field(std::string_view AField) {
    if (FRow <= kMaxRows && FCol <= kMaxCols) {
      double number = 0;
      // A year-first date is no plain number: read it before the number reader is tried.
      if (AField.size() >= 8 && AField[4] == '-' && TryIsoDateBytes(AField, FLocale.Date1904, number)) {
        AddWithForm(number, FIsoDateForm);
        ++FCol;
        return;
      }
      TFieldLook look = LookAtField(AField, FLocale, number);
      // A number has NUL (a blank to the byte reader, U+FFFD as text) only among blanks at its ends.
      if (look == TFieldLook::Number && (static_cast<unsigned char>(AField.front()) <= 32 ||
                                         static_cast<unsigned char>(AField.back()) <= 32) &&
          AField.find('\0') != std::string_view::npos)
        look = TFieldLook::Rule;
      if (look == TFieldLook::Number || look == TFieldLook::Logical) {
        Add(look, number, 0);
      } else {
        TUnitBuffer& text = FBlock->Text;
        const size_t at = text.size();
        if (!WidenPlainAscii(AField, text.Extend(AField.size()))) {
          text.Truncate(at);
          FWide.clear();
          AppendUtf8AsUtf16(FWide, AField);
          std::replace(FWide.begin(), FWide.end(), u'\0', kReplacementUnit);
          text.Append(FWide);
          // A field whose bytes could not be judged (NUL, a decimal
          // separator beyond ASCII) is looked at again as UTF-16.
          if (look == TFieldLook::Rule && (AField.find('\0') != std::string_view::npos || FLocale.Decimal >= 0x80))
            look = LookAtField(std::u16string_view(FWide), FLocale, number);
        }
        AddText(look, number, at);
      }
    }
    if (FCol <= kMaxCols) ++FCol;
  }
  // A field as UTF-16 text.
  void Field(std::u16string_view AField) {
    if (FRow <= kMaxRows && FCol <= kMaxCols) {
      double number = 0;
      const TFieldLook look = LookAtField(AField, FLocale, number);
      if (look == TFieldLook::Number || look == TFieldLook::Logical) {
        Add(look, number, 0);
      } else {
        TUnitBuffer& text = FBlock->Text;
        const size_t at = text.size();
        text.Append(AField);
        AddText(look, number, at);
      }
    }
    if (FCol <= kMaxCols) ++FCol;
  }
  void RecordEnd() {
    if (FRow <= kMaxRows) {
      FBlock->Records.push_back(TRecordBlock::TRecord{FRow, FBlock->Cells.size()});
      ++FRow;
      if (FBlock->Records.size() >= kBlockRecords || FBlock->Text.size() >= kBlockText) Emit();
    }
    FCol = 1;
  }
  // Hands over what is still held; the end of the input.
  void Finish() {
    if (!FBlock->Records.empty() || !FBlock->Cells.empty()) Emit();
  }
  // Asks the next block to size the store for ARows rows and ATexts texts;
  // the texts read so far are no longer counted.
  void Reserve(int32_t ARows, size_t ATexts) {
    FBlock->ReserveRows = ARows;
    FBlock->ReserveTexts = ATexts;
    StopCounting();
  }
  void StopCounting() {
    FCounting = false;
    std::vector<uint32_t>().swap(FTextHashes);
  }
  [[nodiscard]] int32_t Rows() const noexcept { return FRow - 1; }
  // Texts of different hashes read so far (until counting stops).
  [[nodiscard]] size_t DistinctTexts() {
    std::sort(FTextHashes.begin(), FTextHashes.end());
    FTextHashes.erase(std::unique(FTextHashes.begin(), FTextHashes.end()), FTextHashes.end());
    return FTextHashes.size();
  }
  // The sheet's last row has ended: every field from here on is dropped.
  [[nodiscard]] bool SheetFull() const noexcept { return FRow > kMaxRows; }
  // The bytes of the input read so far, for the blocks emitted from now on.
  void SetReadBytes(uint64_t ABytes) noexcept { FReadBytes = ABytes; }

 private:
  void Emit() {
    FBlock->ReadBytes = FReadBytes;
    FEmit(FBlock);
    FBlock->Clear();
  }
  void Add(TFieldLook ALook, double ANumber, uint32_t AFormKey) {
    FBlock->Cells.push_back(TRecordBlock::TPending{ALook == TFieldLook::Logical ? cvkBoolean : cvkNumber,
                                                   static_cast<uint8_t>(AFormKey), FCol,
                                                   std::bit_cast<uint64_t>(ANumber), 0, 0});
  }
  // A number read in the form AForm.
  void AddWithForm(double ANumber, const TTextNumberForm& AForm) {
    const uint32_t key = FormKey(AForm);
    if (key != 0 && std::find(FKnownForms.begin(), FKnownForms.end(), key) == FKnownForms.end()) {
      FKnownForms.push_back(key);
      FBlock->NewForms.emplace_back(key, AForm);
    }
    Add(TFieldLook::Number, ANumber, key);
  }
  // The field's text ends the block's text from AAt on.
  void AddText(TFieldLook ALook, double ANumber, size_t AAt) {
    TRecordBlock& block = *FBlock;
    const std::u16string_view text = block.Text.View().substr(AAt);
    if (ALook == TFieldLook::Rule && TryRuleValue(text, FLocale, ANumber, FForm)) {
      block.Text.Truncate(AAt);
      AddWithForm(ANumber, FForm);
      return;
    }
    if (ALook == TFieldLook::Number || ALook == TFieldLook::Logical) {
      block.Text.Truncate(AAt);
      Add(ALook, ANumber, 0);
      return;
    }
    // The text pool holds no longer text; its hash is worked out here, beside the store.
    if (text.size() > UINT32_MAX) throw std::length_error("text too long");
    const uint32_t hash = TCellStore::TextHash(text);
    if (FCounting) FTextHashes.push_back(hash);
    block.Cells.push_back(TRecordBlock::TPending{cvkText, 0, FCol, AAt, static_cast<uint32_t>(text.size()), hash});
  }

  TFieldLocale FLocale;
  TEmit FEmit;
  std::unique_ptr<TRecordBlock> FBlock;
  TTextNumberForm FForm;
  const TTextNumberForm FIsoDateForm = IsoDateForm();
  std::u16string FWide;  // a field of UTF-8 beyond ASCII, decoded
  std::vector<uint32_t> FKnownForms;
  int32_t FCol = 1;
  int32_t FRow = 1;
  uint64_t FReadBytes = 0;
  std::vector<uint32_t> FTextHashes;  // of the texts read while counting
  bool FCounting = true;
};

// Stores record blocks in the sheet. A value read with a format gets a cell
// format with that code, one per code. Each record's texts are looked up in
// the text pool while records a few before it are stored, so that their
// lookups do not wait on memory one after another.
class TSheetStore {
 public:
  TSheetStore(TWorksheet& ASheet, TCorvaniteStyleSheet& AStyles) : FSheet(ASheet), FStyles(AStyles) {}

  void Store(const TRecordBlock& ABlock) {
    if (ABlock.ReserveRows > 0) FSheet.ReserveForLoad(ABlock.ReserveRows, ABlock.ReserveTexts);
    for (const auto& [key, form] : ABlock.NewForms) FStyleOfForm.emplace_back(key, StyleOf(form));
    size_t begin = 0;
    const size_t records = ABlock.Records.size();
    for (size_t r = 0; r < std::min(records, kPrefetchGap); ++r) Prefetch(ABlock, r);
    for (size_t r = 0; r < records; ++r) {
      const size_t end = ABlock.Records[r].End;
      if (const size_t ahead = r + kPrefetchGap; ahead < records) Prefetch(ABlock, ahead);
      if (end > begin) {
        FRowCells.clear();
        for (size_t i = begin; i < end; ++i) {
          const TRecordBlock::TPending& p = ABlock.Cells[i];
          if (p.Kind == cvkText)
            FRowCells.push_back(TPlainCell{p.Col, cvkText, 0, 0, ABlock.TextOf(p), TPlainCell::kNotHeld, p.TextHash, true});
          else
            FRowCells.push_back(TPlainCell{p.Col, p.Kind, p.FormKey != 0 ? StyleFor(p.FormKey) : 0, p.Number(), {}});
        }
        FSheet.SetPlainRow(ABlock.Records[r].Row, FRowCells);
      }
      begin = end;
    }
  }

 private:
  // Records ahead of the one stored whose texts' slots are fetched.
  static constexpr size_t kPrefetchGap = 6;
  void Prefetch(const TRecordBlock& ABlock, size_t ARecord) const noexcept {
    for (size_t i = ARecord == 0 ? 0 : ABlock.Records[ARecord - 1].End; i < ABlock.Records[ARecord].End; ++i)
      if (ABlock.Cells[i].Kind == cvkText) FSheet.Cells().PrefetchTextHash(ABlock.Cells[i].TextHash);
  }
  int32_t StyleFor(uint32_t AKey) const noexcept {
    for (const auto& [key, index] : FStyleOfForm)
      if (key == AKey) return index;
    return 0;
  }
  // The index of a plain cell format with the form's code: one already in
  // the workbook, else a new one.
  int32_t StyleOf(const TTextNumberForm& AForm) {
    TCellFormat format = TCellFormat::Default();
    format.NumberFormat = FormatCodeOf(AForm);
    const std::vector<TCellFormat>& xfs = FStyles.CellXfs();
    for (size_t i = 0; i < xfs.size(); ++i)
      if (xfs[i] == format) return static_cast<int32_t>(i);
    return FStyles.AddCellXf(format);
  }

  TWorksheet& FSheet;
  TCorvaniteStyleSheet& FStyles;
  std::vector<TPlainCell> FRowCells;  // the record being stored
  std::vector<std::pair<uint32_t, int32_t>> FStyleOfForm;
};

// Blocks passed from the thread that parses to the one that stores, at most
// kDepth waiting; emptied blocks go back for reuse. Either side may stop the
// other: the parser by finishing (with its failure, if any), the store by
// closing.
class TBlockPipe {
 public:
  static constexpr size_t kDepth = 4;

  // Parser side: passes AFull on and gives back an empty block; throws
  // TClosed once the store side has closed.
  struct TClosed {};
  void Push(std::unique_ptr<TRecordBlock>& AFull) {
    std::unique_lock lock(FMutex);
    FRoom.wait(lock, [&] { return FClosed || FFull.size() < kDepth; });
    if (FClosed) throw TClosed{};
    FFull.push_back(std::move(AFull));
    if (!FEmpty.empty()) {
      AFull = std::move(FEmpty.back());
      FEmpty.pop_back();
    } else {
      AFull = std::make_unique<TRecordBlock>();
    }
    FReady.notify_one();
  }
  void Finish(std::exception_ptr AFailure) {
    std::lock_guard lock(FMutex);
    FFinished = true;
    FFailure = std::move(AFailure);
    FReady.notify_one();
  }
  // Store side: the next block, or null at the end (rethrowing the parser's failure).
  std::unique_ptr<TRecordBlock> Pop() {
    std::unique_lock lock(FMutex);
    FReady.wait(lock, [&] { return FFinished || !FFull.empty(); });
    if (FFull.empty()) {
      if (FFailure) std::rethrow_exception(FFailure);
      return nullptr;
    }
    std::unique_ptr<TRecordBlock> block = std::move(FFull.front());
    FFull.pop_front();
    FRoom.notify_one();
    return block;
  }
  void Recycle(std::unique_ptr<TRecordBlock> ABlock) {
    ABlock->Clear();
    std::lock_guard lock(FMutex);
    FEmpty.push_back(std::move(ABlock));
  }
  void Close() {
    std::lock_guard lock(FMutex);
    FClosed = true;
    FRoom.notify_one();
  }

 private:
  std::mutex FMutex;
  std::condition_variable FReady;
  std::condition_variable FRoom;
  std::deque<std::unique_ptr<TRecordBlock>> FFull;
  std::vector<std::unique_ptr<TRecordBlock>> FEmpty;
  std::exception_ptr FFailure;
  bool FFinished = false;
  bool FClosed = false;
};

enum class TTextEncoding { Utf8, Utf16LE, Utf16BE };

// Reads a byte stream piece by piece: the byte-order mark picks the encoding
// and is skipped. UTF-8 comes as bytes; UTF-16 as text, a NUL character
// becoming U+FFFD and a pair split between pieces kept whole.
class TStreamTextReader {
 public:
  explicit TStreamTextReader(std::istream& AStream)
      : FStream(AStream), FBytes(std::make_unique_for_overwrite<uint8_t[]>(kReadChunk)) {}

  [[nodiscard]] TTextEncoding Encoding() {
    if (FFirst) Fill();
    return FEncoding;
  }
  // The next piece of UTF-8; false at the end.
  bool NextBytes(std::string_view& ABytes) {
    while (true) {
      if (FFirst || FStart == FSize) {
        if (!FFirst && FEnded) return false;
        Fill();
        if (FStart == FSize && FEnded) return false;
      }
      if (FStart < FSize) {
        ABytes = std::string_view(reinterpret_cast<const char*>(FBytes.get() + FStart), FSize - FStart);
        FConsumed += FSize - FStart;
        FStart = FSize;
        return true;
      }
    }
  }
  // The next piece of UTF-16 text into AText (emptied first); false at the end.
  bool NextText(std::u16string& AText) {
    AText.clear();
    while (AText.empty()) {
      if (FFirst || !FEnded) Fill();  // tops up behind the bytes kept
      if (FStart == FSize) return false;
      const bool bigEndian = FEncoding == TTextEncoding::Utf16BE;
      size_t usable = FSize - FStart;
      size_t tail = 0;
      if (!FEnded) {
        tail = usable & 1;
        // A high surrogate at the end waits for its partner.
        if (usable - tail >= 2) {
          const uint8_t* last = FBytes.get() + FStart + usable - tail - 2;
          const char16_t unit = bigEndian ? static_cast<char16_t>((last[0] << 8) | last[1])
                                          : static_cast<char16_t>((last[1] << 8) | last[0]);
          if (unit >= 0xD800 && unit <= 0xDBFF) tail += 2;
        }
      }
      usable -= tail;
      AppendUtf16Bytes(AText, std::span<const uint8_t>(FBytes.get() + FStart, usable), bigEndian);
      FConsumed += usable;
      FStart += usable;
      std::replace(AText.begin(), AText.end(), u'\0', kReplacementUnit);
    }
    return true;
  }
  // Bytes handed out so far.
  [[nodiscard]] size_t Consumed() const noexcept { return FConsumed; }
  // Reads the stream to its end as the pieces would, handing nothing out:
  // the stream ends as it would and a failure to read is raised as it would.
  void SkipRest() {
    while (true) {
      FConsumed += FSize - FStart;
      FStart = FSize;
      if (FEnded) return;
      Fill();
    }
  }

 private:
  // Reads the next bytes behind those not yet handed out.
  void Fill() {
    const size_t kept = FSize - FStart;
    if (kept > 0) std::memmove(FBytes.get(), FBytes.get() + FStart, kept);
    FStart = 0;
    FSize = kept;
    if (FEnded) return;
    FStream.read(reinterpret_cast<char*>(FBytes.get() + kept), static_cast<std::streamsize>(kReadChunk - kept));
    const size_t got = static_cast<size_t>(FStream.gcount());
    if (FStream.bad()) throw Exception(u"The stream cannot be read");
    FSize += got;
    FEnded = got == 0 || FStream.eof();
    if (FFirst) {
      FFirst = false;
      const uint8_t* b = FBytes.get();
      if (FSize >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        FStart = 3;
      } else if (FSize >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        FEncoding = TTextEncoding::Utf16LE;
        FStart = 2;
      } else if (FSize >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        FEncoding = TTextEncoding::Utf16BE;
        FStart = 2;
      }
    }
  }

  std::istream& FStream;
  std::unique_ptr<uint8_t[]> FBytes;
  size_t FStart = 0;  // the first byte not yet handed out
  size_t FSize = 0;   // bytes held
  size_t FConsumed = 0;
  TTextEncoding FEncoding = TTextEncoding::Utf8;
  bool FFirst = true;
  bool FEnded = false;
};

// The bytes left in the stream from where it stands; 0 when it cannot tell.
size_t RemainingBytes(std::istream& AStream) {
  const std::istream::pos_type here = AStream.tellg();
  if (here == std::istream::pos_type(-1)) {
    AStream.clear(AStream.rdstate() & ~std::ios::failbit);
    return 0;
  }
  AStream.seekg(0, std::ios::end);
  const std::istream::pos_type end = AStream.tellg();
  AStream.clear(AStream.rdstate() & ~(std::ios::failbit | std::ios::eofbit));
  AStream.seekg(here);
  return end > here ? static_cast<size_t>(end - here) : 0;
}

// Reads the stream's records into ASink. After the first piece the store is
// asked to size itself for the whole stream, by the rows and distinct texts
// that piece held. Once the sheet is full the rest of the stream is read unparsed.
void ParseRecords(std::istream& AStream, size_t ATotal, TRecordSink& ASink) {
  TStreamTextReader reader(AStream);
  bool sized = false;
  const auto sizeFromFirstPiece = [&] {
    if (sized) return;
    sized = true;
    const double scale = ATotal == 0 || reader.Consumed() == 0
                             ? 0
                             : static_cast<double>(ATotal) / static_cast<double>(reader.Consumed());
    if (scale <= 1.5) {
      ASink.StopCounting();
      return;
    }
    const double rows = std::min<double>(kMaxRows, ASink.Rows() * scale);
    // Texts as many times more as rows (those beyond the sheet are not
    // stored), and at most two a row: the text pool's slots are claimed for
    // them at once, and a first piece unlike the rest must not claim too many.
    const double textScale = ASink.Rows() > 0 ? rows / ASink.Rows() : scale;
    const double texts = std::min(static_cast<double>(ASink.DistinctTexts()) * textScale, 2 * rows);
    ASink.Reserve(static_cast<int32_t>(rows), static_cast<size_t>(texts));
  };
  if (reader.Encoding() == TTextEncoding::Utf8) {
    TDelimitedScanner<true, TRecordSink, char> scanner(u',', ASink);
    std::string_view bytes;
    while (!ASink.SheetFull() && reader.NextBytes(bytes)) {
      ASink.SetReadBytes(reader.Consumed());
      scanner.Feed(bytes.data(), bytes.size());
      sizeFromFirstPiece();
    }
    scanner.Finish();
  } else {
    TDelimitedScanner<true, TRecordSink> scanner(u',', ASink);
    std::u16string text;
    while (!ASink.SheetFull() && reader.NextText(text)) {
      ASink.SetReadBytes(reader.Consumed());
      scanner.Feed(text.data(), text.size());
      sizeFromFirstPiece();
    }
    scanner.Finish();
  }
  // Records beyond the sheet would be read only to be dropped.
  reader.SkipRest();
  ASink.Finish();
}

// AQuote: quote the field whatever it holds. U+0000 is written as nothing.
void AppendEscaped(std::u16string& AOut, std::u16string_view AField, char16_t ADelimiter, bool AQuote = false) {
  bool quote = AQuote;
  bool nul = false;
  for (const char16_t c : AField) {
    if (c == ADelimiter || c == kQuote || c == kLF || c == kCR) quote = true;
    if (c == 0) nul = true;
  }
  if (!quote && !nul) {
    AOut.append(AField);
    return;
  }
  if (quote) AOut.push_back(kQuote);
  for (const char16_t c : AField) {
    if (c == 0) continue;
    if (c == kQuote) AOut.push_back(kQuote);
    AOut.push_back(c);
  }
  if (quote) AOut.push_back(kQuote);
}

// A text that a program reading the file would take for a formula: one
// starting with "=", "+", "-" or "@". Such a field is quoted so that it reads
// back as the text it is.
bool LooksLikeFormula(const TWorksheet& ASheet, int32_t ACol, int32_t ARow, std::u16string_view AText) {
  if (AText.empty()) return false;
  const char16_t first = AText.front();
  if (first != u'=' && first != u'+' && first != u'-' && first != u'@') return false;
  const TCellView view = ASheet.FindCell(ACol, ARow);
  return view.Kind() == cvkText ||
         (view.Kind() == cvkFormula && view.HasCachedValue() && view.CachedKind() == cvkText);
}

// The name without the extension of its last part: "dir/book.xlsx" gives
// "dir/book"; a dot in a folder name is no extension.
std::u16string RemoveExtension(std::u16string_view AFileName) {
  const size_t slash = AFileName.find_last_of(u'/');
  const size_t dot = AFileName.find_last_of(u'.');
  if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash))
    return std::u16string(AFileName);
  return std::u16string(AFileName.substr(0, dot));
}

}  // namespace

TDelimitedRow ParseDelimitedLine(std::u16string_view ALine, char16_t ADelimiter) {
  TDelimitedRows rows;
  TRowsSink sink{rows, {}};
  TDelimitedScanner<false, TRowsSink> scanner(ADelimiter, sink);
  scanner.Feed(ALine.data(), ALine.size());
  scanner.Finish();
  return std::move(rows.front());
}

TDelimitedRow ParseCsvLine(std::u16string_view ALine) { return ParseDelimitedLine(ALine, u','); }

char16_t DetectTextDelimiter(std::u16string_view AText) {
  const std::u16string_view head = AText.substr(0, std::min(AText.size(), kDetectLimit));
  const auto tabs = std::count(head.begin(), head.end(), u'\t');
  const auto commas = std::count(head.begin(), head.end(), u',');
  return tabs > commas ? u'\t' : u',';
}

bool ParseDelimitedBody(std::u16string_view AText, char16_t ADelimiter, TDelimitedRows& ARows) {
  ARows.clear();
  TRowsSink sink{ARows, {}};
  TDelimitedScanner<true, TRowsSink> scanner(ADelimiter, sink);
  scanner.Feed(AText.data(), AText.size());
  scanner.Finish();
  return !ARows.empty();
}

void TCsvIO::ImportSheet(TWorkbook* AWorkbook, std::istream& AStream, int32_t ASheetIndex) {
  ImportSheet(AWorkbook, AStream, ASheetIndex, nullptr);
}

void TCsvIO::ImportSheet(TWorkbook* AWorkbook, std::istream& AStream, int32_t ASheetIndex,
                         const TImportProgress& AProgress) {
  if (AWorkbook == nullptr) return;
  if (AWorkbook->SheetCount() == 0) AWorkbook->AddSheet(u"Sheet1");
  TWorksheet* sheet = AWorkbook->GetSheet(ASheetIndex);
  if (sheet == nullptr) throw Exception(kSheetIndexOutOfRange);
  const TTextDateSystemScope textDates(AWorkbook->Date1904());

  // One modified notification for the whole import, however it ends.
  AWorkbook->BeginUpdate();
  struct TUpdateGuard {
    TWorkbook* Workbook;
    ~TUpdateGuard() { Workbook->EndUpdate(); }
  } guard{AWorkbook};

  std::vector<TCellAddress> old;
  old.reserve(sheet->Cells().Count());
  sheet->Cells().ForEach([&](int32_t ACol, int32_t ARow, const TCellView&) { old.push_back(TCellAddress{ACol, ARow}); });
  for (const TCellAddress& a : old) sheet->ClearCell(a);

  TSheetStore store(*sheet, AWorkbook->StyleSheet());
  const size_t total = RemainingBytes(AStream);
  const TFieldLocale locale = TFieldLocale::Current(AWorkbook->Date1904());
  const auto told = [&](const TRecordBlock& ABlock) {
    if (AProgress && !AProgress(ABlock.ReadBytes, total)) throw Exception(kCsvImportCancelled);
  };
  if (total < kParallelImportBytes) {
    TRecordSink sink(locale, [&](std::unique_ptr<TRecordBlock>& ABlock) {
      store.Store(*ABlock);
      told(*ABlock);
    });
    ParseRecords(AStream, total, sink);
  } else {
    // A large input is parsed on a thread of its own while this one stores.
    TBlockPipe pipe;
    const bool date1904 = AWorkbook->Date1904();
    std::thread parser([&pipe, &AStream, &locale, total, date1904] {
      const TTextDateSystemScope parserDates(date1904);
      std::exception_ptr failure;
      try {
        TRecordSink sink(locale, [&pipe](std::unique_ptr<TRecordBlock>& ABlock) { pipe.Push(ABlock); });
        ParseRecords(AStream, total, sink);
      } catch (const TBlockPipe::TClosed&) {
      } catch (...) {
        failure = std::current_exception();
      }
      pipe.Finish(std::move(failure));
    });
    struct TJoin {
      TBlockPipe& Pipe;
      std::thread& Thread;
      ~TJoin() {
        Pipe.Close();
        Thread.join();
      }
    } join{pipe, parser};
    while (std::unique_ptr<TRecordBlock> block = pipe.Pop()) {
      store.Store(*block);
      told(*block);
      pipe.Recycle(std::move(block));
    }
  }
  AWorkbook->MarkModified();
}

void TCsvIO::ExportRange(const TWorkbook* AWorkbook, const TWorksheet* ASheet, std::ostream* AStream,
                         const TCellRange& ARange, const TCsvExportOptions& AOptions) {
  if (ASheet == nullptr || AStream == nullptr) return;
  const TCellRange range = ARange.Normalize();
  const TCorvaniteStyleSheet* styles = AWorkbook != nullptr ? &AWorkbook->StyleSheet() : nullptr;
  // Positions outside the sheet hold nothing; rows and columns are walked
  // within it only.
  const int32_t firstRow = std::max(range.StartRow, 1);
  const int32_t lastRow = std::min(range.EndRow, kMaxRows);
  const int32_t firstCol = std::max(range.StartCol, 1);
  const int32_t lastCol = std::min(range.EndCol, kMaxCols);

  std::string out;
  out.reserve(kWriteChunk + 4096);
  if (AOptions.Utf8Bom && AStream->tellp() == std::streampos(0)) out = "\xEF\xBB\xBF";
  std::u16string line;
  auto flush = [&] {
    AStream->write(out.data(), static_cast<std::streamsize>(out.size()));
    out.clear();
    if (AStream->bad()) throw Exception(u"The stream cannot be written");
  };
  for (int32_t row = firstRow; row <= lastRow; ++row) {
    line.clear();
    for (int32_t col = firstCol; col <= lastCol; ++col) {
      if (col > firstCol) line.push_back(AOptions.Delimiter);
      const std::u16string text = ASheet->GetDisplayText(TCellAddress{col, row}, styles);
      AppendEscaped(line, text, AOptions.Delimiter, LooksLikeFormula(*ASheet, col, row, text));
    }
    line.append(u"\r\n");
    AppendUtf16AsUtf8(out, line);
    if (out.size() >= kWriteChunk) flush();
  }
  flush();
  AStream->flush();
}

void TCsvIO::ExportSheet(const TWorkbook* AWorkbook, std::ostream& AStream, int32_t ASheetIndex) {
  if (AWorkbook == nullptr) return;
  const TWorksheet* sheet = AWorkbook->GetSheet(ASheetIndex);
  if (sheet == nullptr) throw Exception(kSheetIndexOutOfRange);
  ExportRange(AWorkbook, sheet, &AStream, TCellRange::Create(1, 1, sheet->UsedMaxCol(), sheet->UsedMaxRow()),
              TCsvExportOptions::Default());
}

std::vector<std::u16string> TCsvIO::ExportFileNames(const TWorkbook* AWorkbook, std::u16string_view ABaseFileName,
                                                    const TCsvExportOptions& AOptions, int32_t AActiveSheetIndex) {
  const std::u16string base = RemoveExtension(ABaseFileName);
  std::vector<std::u16string> names;
  if (AWorkbook == nullptr) return names;
  if (AOptions.What != pwEntireWorkbook) {
    names.push_back(base + u".csv");
    return names;
  }
  // Sheets whose names sanitise alike get numbered names, so that no file is
  // written over another (compared ignoring ASCII case, as many file systems do).
  std::set<std::u16string> taken;
  for (int32_t i = 0; i < AWorkbook->SheetCount(); ++i) {
    const TWorksheet* sheet = AWorkbook->GetSheet(i);
    if (!sheet->IsVisible()) continue;
    if (i == AActiveSheetIndex) {
      names.insert(names.begin(), base + u".csv");
      continue;
    }
    const std::u16string part = SanitizeFileNamePart(sheet->Name);
    std::u16string suffix = part;
    for (int n = 2; taken.count(AsciiUpperCase(suffix)) != 0; ++n) suffix = part + u"_" + IntToText(n);
    taken.insert(AsciiUpperCase(suffix));
    names.push_back(base + u"_" + suffix + u".csv");
  }
  return names;
}

void TCsvIO::ExportWithOptions(const TWorkbook* AWorkbook, std::u16string_view ABaseFileName,
                               const TCsvExportOptions& AOptions, int32_t AActiveSheetIndex) {
  if (AWorkbook == nullptr) return;
  auto write = [&](const TWorksheet* ASheet, const std::u16string& AFileName, const TCellRange& ARange) {
    SaveToFileViaTemp(AFileName, [&](std::ostream& AStream) { ExportRange(AWorkbook, ASheet, &AStream, ARange, AOptions); });
  };
  auto usedRange = [](const TWorksheet& ASheet) {
    return TCellRange::Create(1, 1, ASheet.UsedMaxCol(), ASheet.UsedMaxRow());
  };
  const std::vector<std::u16string> names = ExportFileNames(AWorkbook, ABaseFileName, AOptions, AActiveSheetIndex);
  switch (AOptions.What) {
    case pwSelection:
      write(AWorkbook->GetSheet(AActiveSheetIndex), names.front(), AOptions.Selection);
      break;
    case pwEntireWorkbook: {
      // The active sheet's file first, then the others in sheet order, as named.
      const TWorksheet* active = AWorkbook->GetSheet(AActiveSheetIndex);
      const bool activeWritten = active != nullptr && active->IsVisible();
      size_t next = activeWritten ? 1 : 0;
      for (int32_t i = 0; i < AWorkbook->SheetCount(); ++i) {
        const TWorksheet* sheet = AWorkbook->GetSheet(i);
        if (!sheet->IsVisible()) continue;
        if (i == AActiveSheetIndex) {
          write(sheet, names.front(), usedRange(*sheet));
          continue;
        }
        write(sheet, names[next++], usedRange(*sheet));
      }
      break;
    }
    default: {
      const TWorksheet* sheet = AWorkbook->GetSheet(AActiveSheetIndex);
      if (sheet == nullptr) throw Exception(kSheetIndexOutOfRange);
      write(sheet, names.front(), usedRange(*sheet));
      break;
    }
  }
}

void TCsvIO::LoadFromFile(TWorkbook* AWorkbook, const std::u16string& AFileName) {
  TFileReadStreamPtr stream;
  bool isTempCopy = false;
  OpenSharedReadStream(AFileName, stream, isTempCopy);
  ImportSheet(AWorkbook, *stream, 0);
}

void TCsvIO::SaveToFile(const TWorkbook* AWorkbook, const std::u16string& AFileName, int32_t ASheetIndex) {
  ExportWithOptions(AWorkbook, AFileName, TCsvExportOptions::Default(), ASheetIndex);
}

std::u16string TCsvIO::EscapeCsvField(std::u16string_view AField, char16_t ADelimiter) {
  std::u16string out;
  AppendEscaped(out, AField, ADelimiter);
  return out;
}

std::u16string TCsvIO::SanitizeFileNamePart(std::u16string_view AName) {
  std::u16string out(AName);
  for (char16_t& c : out)
    if (!(IsAsciiLetter(c) || IsAsciiDigit(c) || c == u' ' || c == u'_' || c == u'-')) c = u'_';
  const size_t first = out.find_first_not_of(u' ');
  if (first == std::u16string::npos) return u"Sheet";
  const size_t last = out.find_last_not_of(u' ');
  return out.substr(first, last - first + 1);
}

}  // namespace corvanite
