#include "Corvanite.IO.Pdf.Fonts.h"

#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.IO.Pdf.Writer.h"

namespace corvanite {

namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";

void AppendHex4(std::string& AOut, uint32_t AValue) {
  AOut += kHexUpper[(AValue >> 12) & 0xF];
  AOut += kHexUpper[(AValue >> 8) & 0xF];
  AOut += kHexUpper[(AValue >> 4) & 0xF];
  AOut += kHexUpper[AValue & 0xF];
}

bool IsInvisible(char16_t C) noexcept {
  return C == 0x00AD || (C >= 0x200B && C <= 0x200F) || (C >= 0x202A && C <= 0x202E) ||
         (C >= 0x2060 && C <= 0x2064) || (C >= 0x2066 && C <= 0x2069) || C == 0xFEFF;
}

uint16_t ReadU16(hb_blob_t* ABlob, unsigned AAt) {
  unsigned length = 0;
  const char* data = hb_blob_get_data(ABlob, &length);
  if (data == nullptr || AAt + 2 > length) return 0;
  return static_cast<uint16_t>((static_cast<uint8_t>(data[AAt]) << 8) | static_cast<uint8_t>(data[AAt + 1]));
}

// A face of the font data, owning its HarfBuzz objects.
class THbFace {
 public:
  THbFace(std::span<const uint8_t> AData, int32_t AIndex) {
    FBlob = hb_blob_create(reinterpret_cast<const char*>(AData.data()), static_cast<unsigned>(AData.size()),
                           HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    FFace = hb_face_create(FBlob, static_cast<unsigned>(std::max(0, AIndex)));
  }
  THbFace(const THbFace&) = delete;
  THbFace& operator=(const THbFace&) = delete;
  ~THbFace() {
    hb_face_destroy(FFace);
    hb_blob_destroy(FBlob);
  }
  [[nodiscard]] hb_face_t* Face() const noexcept { return FFace; }
  [[nodiscard]] unsigned TableLength(hb_tag_t ATag) const {
    hb_blob_t* table = hb_face_reference_table(FFace, ATag);
    const unsigned length = hb_blob_get_length(table);
    hb_blob_destroy(table);
    return length;
  }

 private:
  hb_blob_t* FBlob = nullptr;
  hb_face_t* FFace = nullptr;
};

// Six capital letters from the glyphs a subset holds, so that two different
// subsets of one font get different names.
std::string SubsetTag(const std::map<uint32_t, int32_t>& AGlyphs, const std::string& AName) {
  uint64_t hash = 1469598103934665603ull;
  const auto mix = [&hash](uint64_t AValue) {
    hash ^= AValue;
    hash *= 1099511628211ull;
  };
  for (const char c : AName) mix(static_cast<uint8_t>(c));
  for (const auto& entry : AGlyphs) mix(entry.first);
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    tag += static_cast<char>('A' + hash % 26);
    hash /= 26;
  }
  return tag;
}

// The font's name in a PDF: the family's letters and digits, its style after.
std::string PdfPostScriptName(std::u16string_view AFamily, bool ABold, bool AItalic) {
  std::string name;
  for (const char16_t c : AFamily)
    if (IsAsciiLetter(c) || IsAsciiDigit(c)) name += static_cast<char>(c);
  if (name.empty()) name = "Font";
  if (ABold) name += "Bold";
  if (AItalic) name += "Italic";
  return name;
}

}  // namespace

std::vector<uint8_t> SubsetTrueTypeFace(std::span<const uint8_t> AFontData, int32_t AFaceIndex,
                                        std::span<const uint32_t> AGlyphs) {
  std::vector<uint8_t> program;
  const THbFace face(AFontData, AFaceIndex);
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (input == nullptr) return program;
  hb_set_t* glyphs = hb_subset_input_glyph_set(input);
  hb_set_add(glyphs, 0);
  for (const uint32_t glyph : AGlyphs) hb_set_add(glyphs, glyph);
  // The layout tables serve shaping, which is done: without them no further
  // glyphs are pulled in.
  hb_set_t* dropped = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (const hb_tag_t tag : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
                             HB_TAG('k', 'e', 'r', 'n')})
    hb_set_add(dropped, tag);
  hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
  hb_face_t* subset = hb_subset_or_fail(face.Face(), input);
  hb_subset_input_destroy(input);
  if (subset == nullptr) return program;
  hb_blob_t* blob = hb_face_reference_blob(subset);
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  if (data != nullptr) program.assign(data, data + length);
  hb_blob_destroy(blob);
  hb_face_destroy(subset);
  return program;
}

double TPdfFontFace::DrawnSize(double AFontSizePt) noexcept {
  const double size = std::fabs(AFontSizePt);
  return size < 0.1 || !std::isfinite(size) ? 10.0 : size;
}

std::u16string_view TPdfFontFace::WithoutInvisibles(std::u16string_view AText, std::u16string& AStorage) {
  if (std::none_of(AText.begin(), AText.end(), IsInvisible)) return AText;
  AStorage.clear();
  std::copy_if(AText.begin(), AText.end(), std::back_inserter(AStorage), [](char16_t c) { return !IsInvisible(c); });
  return AStorage;
}

TPdfFontFace::TPdfFontFace(TPdfWriter& AWriter, std::u16string_view AFontName, bool ABold, bool AItalic,
                           TPdfFontCache* ACache)
    : FWriter(AWriter), FCache(ACache),
      FFontName(AFontName.empty() ? std::u16string(u"Calibri") : std::u16string(AFontName)), FBold(ABold),
      FItalic(AItalic) {
  FPostScriptName = PdfPostScriptName(FFontName, FBold, FItalic);
  if (!LoadFontData(true)) throw Exception(u"Cannot load TrueType font data for \"" + FFontName + u"\"");
  EnsureObjects();
}

TPdfFontFace::TPdfFontFace(TPdfWriter& AWriter, const TFontFileRef& AFile)
    : FWriter(AWriter), FFontName(AFile.FamilyName), FBold(AFile.Bold && !AFile.SyntheticBold),
      FItalic(AFile.Italic && !AFile.SyntheticItalic), FFile(AFile) {
  FPostScriptName = PdfPostScriptName(FFontName, FBold, FItalic);
  if (!LoadFontData(false)) throw Exception(u"Cannot load TrueType font data for \"" + FFontName + u"\"");
  EnsureObjects();
}

TPdfFontFace::~TPdfFontFace() = default;

bool TPdfFontFace::LoadFontData(bool AMatch) {
  TFontService& fonts = TFontService::Shared();
  if (AMatch && !fonts.MatchTrueTypeFamily(FFontName, FBold, FItalic, FFile)) return false;
  {
    std::ifstream in(FFile.FilePath, std::ios::binary);
    if (!in) return false;
    FFontData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (FFontData.empty()) return false;
  const THbFace face(FFontData, FFile.FaceIndex);
  if (face.TableLength(HB_TAG('g', 'l', 'y', 'f')) == 0) return false;
  const int32_t units = fonts.UnitsPerEm(FFile);
  if (units < 1 || static_cast<unsigned>(units) != hb_face_get_upem(face.Face())) return false;
  FUnitsPerEm = units;

  // Ascent and descent as the font service measures them: the OS/2 "win"
  // metrics, else the horizontal header's.
  hb_blob_t* os2 = hb_face_reference_table(face.Face(), HB_TAG('O', 'S', '/', '2'));
  hb_blob_t* hhea = hb_face_reference_table(face.Face(), HB_TAG('h', 'h', 'e', 'a'));
  const unsigned os2Length = hb_blob_get_length(os2);
  const uint16_t winAscent = ReadU16(os2, 74);
  const uint16_t winDescent = ReadU16(os2, 76);
  if (os2Length >= 78 && (winAscent != 0 || winDescent != 0)) {
    FAscent = winAscent;
    FDescent = -static_cast<int32_t>(winDescent);
  } else if (hb_blob_get_length(hhea) >= 8) {
    FAscent = static_cast<int16_t>(ReadU16(hhea, 4));
    FDescent = static_cast<int16_t>(ReadU16(hhea, 6));
  }
  const int16_t capHeight = os2Length >= 90 && ReadU16(os2, 0) >= 2 ? static_cast<int16_t>(ReadU16(os2, 88)) : 0;
  FCapHeight = capHeight > 0 ? capHeight : std::max(1, static_cast<int32_t>(std::lround(FUnitsPerEm * 0.7)));
  hb_blob_destroy(hhea);
  hb_blob_destroy(os2);
  return true;
}

void TPdfFontFace::EnsureObjects() {
  if (FType0Obj != 0) return;
  FResourceName = FWriter.AllocFontResourceName();
  FType0Obj = FWriter.AllocObject();
  FCIDObj = FWriter.AllocObject();
  FDescObj = FWriter.AllocObject();
  FFileObj = FWriter.AllocObject();
  FToUnicodeObj = FWriter.AllocObject();
  FWriter.RegisterFont(FResourceName, FType0Obj);
}

void TPdfFontFace::RecordGlyph(uint32_t AGlyph, int32_t AAdvance, std::u16string_view ACluster, bool AFirstOfCluster) {
  if (AGlyph >= FAdvance.size()) {
    FAdvance.resize(AGlyph + 1, -1);
    FText.resize(AGlyph + 1);
  }
  FAdvance[AGlyph] = AAdvance;
  if (AFirstOfCluster && FText[AGlyph] != ACluster) FText[AGlyph].assign(ACluster);
}

bool TPdfFontFace::EncodePieces(std::u16string_view AText, std::vector<TPdfTextPiece>& APieces, size_t& ACount,
                                bool ARightToLeft) {
  ACount = 0;
  const std::u16string_view text = WithoutInvisibles(AText, FScratch);
  if (text.empty()) return true;
  if (!TFontService::Shared().GlyphRunPx(FFile, FUnitsPerEm, text, FRun, ARightToLeft)) return false;
  const size_t count = FRun.Glyphs.size();
  // Cluster boundaries in logical order, to find where each cluster's text ends.
  FStarts.assign(FRun.Clusters.begin(), FRun.Clusters.end());
  std::sort(FStarts.begin(), FStarts.end());
  FStarts.erase(std::unique(FStarts.begin(), FStarts.end()), FStarts.end());
  TPdfTextPiece* piece = nullptr;
  // The pen in this face's units: the run is shaped at one pixel per unit.
  int64_t pen = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t glyph = FRun.Glyphs[i];
    if (glyph == 0 || glyph > 0xFFFF) continue;
    const uint16_t faceId = FRun.FaceOf(i);
    TPdfFontFace* face = faceId == 0 ? this : FCache == nullptr ? nullptr : FCache->FallbackFace(faceId);
    if (face == nullptr) continue;
    const int32_t dx = FRun.OffsetXOf(i), dy = FRun.OffsetYOf(i);
    const bool offset = dx != 0 || dy != 0;
    if (piece == nullptr || piece->Face != face || offset || piece->Offset) {
      if (APieces.size() <= ACount) APieces.emplace_back();
      piece = &APieces[ACount++];
      piece->Face = face;
      piece->Hex.clear();
      piece->X = static_cast<double>(pen + dx) / FUnitsPerEm;
      piece->Y = static_cast<double>(dy) / FUnitsPerEm;
      piece->Offset = offset;
    }
    AppendHex4(piece->Hex, glyph);
    pen += FRun.Advances[i];
    // A fallback face's advance is scaled back to its own units.
    int32_t advance = FRun.Advances[i];
    if (face != this)
      advance = static_cast<int32_t>(std::lround(static_cast<double>(advance) * face->FUnitsPerEm / FUnitsPerEm));
    // The text of the glyph's cluster, for the first glyph of a cluster.
    const uint32_t start = FRun.Clusters[i];
    const bool firstOfCluster = (i == 0 || FRun.Clusters[i - 1] != start) && start < text.size();
    std::u16string_view cluster;
    if (firstOfCluster) {
      const auto next = std::upper_bound(FStarts.begin(), FStarts.end(), start);
      const size_t end = next == FStarts.end() ? text.size() : std::min<size_t>(*next, text.size());
      cluster = text.substr(start, end - start);
    }
    face->RecordGlyph(glyph, advance, cluster, firstOfCluster);
  }
  return true;
}

bool TPdfFontFace::EncodeText(std::u16string_view AText, std::string& AHexGlyphs) {
  AHexGlyphs.clear();
  size_t count = 0;
  if (!EncodePieces(AText, FPieces, count)) return false;
  for (size_t i = 0; i < count; ++i)
    if (FPieces[i].Face == this) AHexGlyphs += FPieces[i].Hex;
  return true;
}

double TPdfFontFace::Scale(double AFontSizePt, int32_t ADPI) const noexcept {
  return DrawnSize(AFontSizePt) * std::max(1, ADPI) / 72.0;
}

double TPdfFontFace::TextWidthPx(std::u16string_view AText, double AFontSizePt, int32_t ADPI) {
  const std::u16string_view text = WithoutInvisibles(AText, FScratch);
  if (text.empty() || !TFontService::Shared().GlyphRunPx(FFile, FUnitsPerEm, text, FRun)) return 0;
  int64_t units = 0;
  for (size_t i = 0; i < FRun.Glyphs.size(); ++i)
    if (FRun.Glyphs[i] != 0 && FRun.Glyphs[i] <= 0xFFFF) units += FRun.Advances[i];
  return static_cast<double>(units) * Scale(AFontSizePt, ADPI) / FUnitsPerEm;
}

double TPdfFontFace::AscentPx(double AFontSizePt, int32_t ADPI) const {
  return Scale(AFontSizePt, ADPI) * FAscent / FUnitsPerEm;
}

double TPdfFontFace::DescentPx(double AFontSizePt, int32_t ADPI) const {
  return Scale(AFontSizePt, ADPI) * std::abs(FDescent) / FUnitsPerEm;
}

double TPdfFontFace::CapHeightPx(double AFontSizePt, int32_t ADPI) const {
  return Scale(AFontSizePt, ADPI) * FCapHeight / FUnitsPerEm;
}

double TPdfFontFace::TextHeightPx(double AFontSizePt, int32_t ADPI) const {
  const double height = AscentPx(AFontSizePt, ADPI) + DescentPx(AFontSizePt, ADPI);
  return height < 1 ? Scale(AFontSizePt, ADPI) * 1.2 : height;
}

void TPdfFontFace::FinalizeObjects() {
  if (FFinalized) return;
  FFinalized = true;
  EnsureObjects();

  for (size_t glyph = 0; glyph < FAdvance.size(); ++glyph) {
    if (FAdvance[glyph] < 0) continue;
    FGlyphAdvances[static_cast<uint32_t>(glyph)] = FAdvance[glyph];
    if (!FText[glyph].empty()) FUsedGlyphs[static_cast<uint32_t>(glyph)] = FText[glyph];
  }
  std::vector<uint32_t> glyphs;
  glyphs.reserve(FGlyphAdvances.size());
  for (const auto& entry : FGlyphAdvances) glyphs.push_back(entry.first);
  const std::vector<uint8_t> program = SubsetTrueTypeFace(FFontData, FFile.FaceIndex, glyphs);
  if (program.empty()) throw Exception(u"Cannot embed font \"" + FFontName + u"\"");
  const std::string baseFont = SubsetTag(FGlyphAdvances, FPostScriptName) + "+" + FPostScriptName;

  // Widths in thousandths of an em, consecutive glyphs in one list.
  std::string widths;
  if (FGlyphAdvances.empty()) widths = "0 [500]";
  for (auto it = FGlyphAdvances.begin(); it != FGlyphAdvances.end();) {
    if (!widths.empty()) widths += ' ';
    widths += std::to_string(it->first) + " [";
    uint32_t expected = it->first;
    bool first = true;
    for (; it != FGlyphAdvances.end() && it->first == expected; ++it, ++expected) {
      if (!first) widths += ' ';
      first = false;
      AppendPdfNum(widths, it->second * 1000.0 / FUnitsPerEm);
    }
    widths += ']';
  }
  const auto thousandths = [this](int32_t AUnits) {
    return std::to_string(std::lround(AUnits * 1000.0 / std::max(1, FUnitsPerEm)));
  };
  const std::string ascent = thousandths(FAscent);
  const std::string descent = thousandths(FDescent);

  FWriter.WriteFlateStreamObject(FFileObj, "/Length1 " + std::to_string(program.size()), program);
  FWriter.WriteDictionaryObject(
      FDescObj, "<< /Type /FontDescriptor /FontName /" + baseFont + " /Flags " + (FItalic ? "96" : "32") +
                    " /FontBBox [0 " + descent + " 1000 " + ascent + "] /ItalicAngle 0 /Ascent " + ascent +
                    " /Descent " + descent + " /CapHeight " + thousandths(FCapHeight) + " /StemV 80 /FontFile2 " +
                    std::to_string(FFileObj) + " 0 R >>");
  FWriter.WriteDictionaryObject(
      FCIDObj, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + baseFont +
                   " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
                   std::to_string(FDescObj) + " 0 R /DW 500 /W [" + widths + "] /CIDToGIDMap /Identity >>");

  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // A CMap block holds at most 100 entries.
  constexpr size_t kBlock = 100;
  size_t done = 0;
  for (auto it = FUsedGlyphs.begin(); it != FUsedGlyphs.end();) {
    const size_t count = std::min(kBlock, FUsedGlyphs.size() - done);
    cmap += std::to_string(count) + " beginbfchar\n";
    for (size_t i = 0; i < count; ++i, ++it) {
      cmap += '<';
      AppendHex4(cmap, it->first);
      cmap += "> <";
      for (const char16_t unit : it->second) AppendHex4(cmap, unit);
      cmap += ">\n";
    }
    cmap += "endbfchar\n";
    done += count;
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";
  FWriter.WriteStreamObject(FToUnicodeObj, {},
                            std::span(reinterpret_cast<const uint8_t*>(cmap.data()), cmap.size()));
  FWriter.WriteDictionaryObject(FType0Obj, "<< /Type /Font /Subtype /Type0 /BaseFont /" + baseFont +
                                               " /Encoding /Identity-H /DescendantFonts [" + std::to_string(FCIDObj) +
                                               " 0 R] /ToUnicode " + std::to_string(FToUnicodeObj) + " 0 R >>");
}

TPdfFontCache::TPdfFontCache(TPdfWriter& AWriter) : FWriter(AWriter) {}

TPdfFontCache::~TPdfFontCache() = default;

std::u16string TPdfFontCache::FaceKey(std::u16string_view AFontName, bool ABold, bool AItalic) {
  return AsciiLowerCase(AFontName) + (ABold ? u"|True|" : u"|False|") + (AItalic ? u"True" : u"False");
}

TPdfFontFace& TPdfFontCache::GetFace(std::u16string_view AFontName, bool ABold, bool AItalic) {
  const std::u16string_view name = AFontName.empty() ? std::u16string_view(u"Calibri") : AFontName;
  std::u16string key = FaceKey(name, ABold, AItalic);
  if (FLast != nullptr && key == FLastKey) return *FLast;
  auto it = FFaces.find(key);
  if (it == FFaces.end())
    it = FFaces.emplace(key, std::make_unique<TPdfFontFace>(FWriter, name, ABold, AItalic, this)).first;
  FLastKey = std::move(key);
  FLast = it->second.get();
  return *FLast;
}

TPdfFontFace* TPdfFontCache::FallbackFace(uint16_t AFace) {
  auto it = FFallbacks.find(AFace);
  if (it == FFallbacks.end()) {
    std::unique_ptr<TPdfFontFace> face;
    TFontFileRef file;
    if (TFontService::Shared().FallbackFont(AFace, file)) {
      try {
        face = std::make_unique<TPdfFontFace>(FWriter, file);
      } catch (const Exception&) {
        face.reset();  // not embeddable: its glyphs are left out
      }
    }
    it = FFallbacks.emplace(AFace, std::move(face)).first;
  }
  return it->second.get();
}

void TPdfFontCache::FinalizeAll() {
  for (auto& [key, face] : FFaces) face->FinalizeObjects();
  for (auto& [id, face] : FFallbacks)
    if (face != nullptr) face->FinalizeObjects();
}

}  // namespace corvanite
