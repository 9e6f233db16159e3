#include "Corvanite.FontService.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>

#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.Text.h"

namespace corvanite {

namespace {

// The shaped glyphs of a text in design units, which serve every pixel size.
struct TShapedText {
  std::vector<uint32_t> Glyphs;
  std::vector<int32_t> Advances;
  std::vector<uint32_t> Clusters;
};

struct TTextHash {
  using is_transparent = void;
  size_t operator()(std::u16string_view AText) const noexcept { return std::hash<std::u16string_view>{}(AText); }
};
struct TTextEqual {
  using is_transparent = void;
  bool operator()(std::u16string_view A, std::u16string_view B) const noexcept { return A == B; }
};

// Texts shaped per face are kept, up to this many, so that repainting the
// same texts shapes nothing.
constexpr size_t kShapedTextsPerFace = 16384;

// A face loaded once per file and face index. HarfBuzz shapes at a scale of
// one unit per design unit, so one font object serves every pixel size.
struct TLoadedFace {
  FT_Face Face = nullptr;
  hb_font_t* Font = nullptr;
  int64_t UnitsPerEm = 0;
  int64_t Ascent = 0;   // design units
  int64_t Descent = 0;  // design units, positive below the baseline
  std::unordered_map<int32_t, int32_t> MaxDigitWidthByEm;
  std::unordered_map<std::u16string, TShapedText, TTextHash, TTextEqual> Shaped;

  TLoadedFace() = default;
  TLoadedFace(const TLoadedFace&) = delete;
  TLoadedFace& operator=(const TLoadedFace&) = delete;
  ~TLoadedFace() {
    if (Font != nullptr) hb_font_destroy(Font);
    if (Face != nullptr) FT_Done_Face(Face);
  }
};

// Design units to whole pixels, truncating toward minus infinity.
int64_t UnitsToPixelsFloor(int64_t AUnits, int64_t AEmPx, int64_t AUnitsPerEm) noexcept {
  const int64_t n = AUnits * AEmPx;
  int64_t q = n / AUnitsPerEm;
  if (n % AUnitsPerEm != 0 && n < 0) --q;
  return q;
}

// Design units to whole pixels, rounding halves up.
int64_t UnitsToPixelsRound(int64_t AUnits, int64_t AEmPx, int64_t AUnitsPerEm) noexcept {
  return UnitsToPixelsFloor(2 * AUnits * AEmPx + AUnitsPerEm, 1, 2 * AUnitsPerEm);
}


}  // namespace

struct TFontService::TImpl {
  std::mutex Lock;
  FcConfig* Config = nullptr;
  bool ConfigTried = false;
  FT_Library Library = nullptr;
  hb_buffer_t* Buffer = nullptr;
  hb_feature_t NoKerning{};
  // Keyed by family, bold, italic and whether only TrueType outlines serve.
  std::map<std::tuple<std::u16string, bool, bool, bool>, TFontFileRef> Matches;
  std::map<std::pair<std::string, int32_t>, std::unique_ptr<TLoadedFace>> Faces;

  TImpl() {
    if (FT_Init_FreeType(&Library) != 0) Library = nullptr;
    Buffer = hb_buffer_create();
    hb_feature_from_string("-kern", -1, &NoKerning);
  }
  TImpl(const TImpl&) = delete;
  TImpl& operator=(const TImpl&) = delete;
  ~TImpl() {
    Faces.clear();
    hb_buffer_destroy(Buffer);
    if (Library != nullptr) FT_Done_FreeType(Library);
    if (Config != nullptr) FcConfigDestroy(Config);
  }

  FcConfig* GetConfig() {
    if (!ConfigTried) {
      ConfigTried = true;
      Config = FcInitLoadConfigAndFonts();
    }
    return Config;
  }

  // The file and style of a fontconfig match.
  static void ReadMatch(FcPattern* AMatch, bool ABold, bool AItalic, TFontFileRef& AFound) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(AMatch, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) return;
    AFound.FilePath = reinterpret_cast<const char*>(file);
    int index = 0;
    if (FcPatternGetInteger(AMatch, FC_INDEX, 0, &index) == FcResultMatch) AFound.FaceIndex = index;
    FcChar8* served = nullptr;
    if (FcPatternGetString(AMatch, FC_FAMILY, 0, &served) == FcResultMatch && served != nullptr)
      AFound.FamilyName = Utf8ToUtf16(reinterpret_cast<const char*>(served));
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(AMatch, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(AMatch, FC_SLANT, 0, &slant);
    AFound.SyntheticBold = ABold && weight < FC_WEIGHT_DEMIBOLD;
    AFound.SyntheticItalic = AItalic && slant == FC_SLANT_ROMAN;
  }

  static bool IsTrueTypeOutline(FcPattern* AFont) {
    FcChar8* format = nullptr;
    FcBool outline = FcFalse;
    return FcPatternGetString(AFont, FC_FONTFORMAT, 0, &format) == FcResultMatch && format != nullptr &&
           std::string_view(reinterpret_cast<const char*>(format)) == "TrueType" &&
           FcPatternGetBool(AFont, FC_OUTLINE, 0, &outline) == FcResultMatch && outline == FcTrue;
  }

  bool Match(std::u16string_view AFamily, bool ABold, bool AItalic, bool ATrueTypeOnly, TFontFileRef& AFont) {
    const auto key = std::make_tuple(std::u16string(AFamily), ABold, AItalic, ATrueTypeOnly);
    if (const auto it = Matches.find(key); it != Matches.end()) {
      AFont = it->second;
      return AFont.IsValid();
    }
    TFontFileRef found;
    if (FcConfig* config = GetConfig(); config != nullptr) {
      FcPattern* pattern = FcPatternCreate();
      const std::string family = Utf16ToUtf8(AFamily);
      if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
      FcPatternAddInteger(pattern, FC_WEIGHT, ABold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
      FcPatternAddInteger(pattern, FC_SLANT, AItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
      FcConfigSubstitute(config, pattern, FcMatchPattern);
      FcDefaultSubstitute(pattern);
      FcResult result = FcResultNoMatch;
      if (!ATrueTypeOnly) {
        if (FcPattern* match = FcFontMatch(config, pattern, &result); match != nullptr) {
          ReadMatch(match, ABold, AItalic, found);
          FcPatternDestroy(match);
        }
      } else if (FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result); sorted != nullptr) {
        // The closest font in fontconfig's order whose outlines are TrueType.
        for (int i = 0; i < sorted->nfont && !found.IsValid(); ++i)
          if (IsTrueTypeOutline(sorted->fonts[i])) ReadMatch(sorted->fonts[i], ABold, AItalic, found);
        FcFontSetDestroy(sorted);
      }
      FcPatternDestroy(pattern);
    }
    Matches.emplace(key, found);
    AFont = found;
    return AFont.IsValid();
  }

  TLoadedFace* Load(const TFontFileRef& AFont) {
    if (!AFont.IsValid() || Library == nullptr) return nullptr;
    auto key = std::make_pair(AFont.FilePath, AFont.FaceIndex);
    if (const auto it = Faces.find(key); it != Faces.end()) return it->second.get();
    // A file that fails to load is remembered as such, so it is tried once.
    auto loaded = std::make_unique<TLoadedFace>();
    FT_Face face = nullptr;
    if (FT_New_Face(Library, AFont.FilePath.c_str(), AFont.FaceIndex, &face) == 0) {
      loaded->Face = face;
      if (FT_IS_SCALABLE(face) && face->units_per_EM > 0) {
        loaded->UnitsPerEm = face->units_per_EM;
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        if (os2 != nullptr && os2->version != 0xFFFFu && (os2->usWinAscent != 0 || os2->usWinDescent != 0)) {
          loaded->Ascent = os2->usWinAscent;
          loaded->Descent = os2->usWinDescent;
        } else {
          loaded->Ascent = face->ascender;
          loaded->Descent = -static_cast<int64_t>(face->descender);
        }
        hb_face_t* hbFace = hb_ft_face_create_referenced(face);
        loaded->Font = hb_font_create(hbFace);
        hb_face_destroy(hbFace);
        hb_ot_font_set_funcs(loaded->Font);
        hb_font_set_scale(loaded->Font, face->units_per_EM, face->units_per_EM);
      }
    }
    TLoadedFace* result = loaded->Font != nullptr ? loaded.get() : nullptr;
    if (result == nullptr) loaded.reset();
    Faces.emplace(std::move(key), std::move(loaded));
    return result;
  }

  // The glyphs and design advances of a text, shaped once per face.
  const TShapedText& Shape(TLoadedFace& AFace, std::u16string_view AText) {
    if (const auto it = AFace.Shaped.find(AText); it != AFace.Shaped.end()) return it->second;
    if (AFace.Shaped.size() >= kShapedTextsPerFace) AFace.Shaped.clear();
    hb_buffer_clear_contents(Buffer);
    hb_buffer_add_utf16(Buffer, reinterpret_cast<const uint16_t*>(AText.data()), static_cast<int>(AText.size()), 0,
                        static_cast<int>(AText.size()));
    hb_buffer_guess_segment_properties(Buffer);
    hb_shape(AFace.Font, Buffer, &NoKerning, 1);
    unsigned int count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(Buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(Buffer, &count);
    TShapedText shaped;
    shaped.Glyphs.resize(count);
    shaped.Advances.resize(count);
    shaped.Clusters.resize(count);
    for (unsigned int i = 0; i < count; ++i) {
      shaped.Glyphs[i] = infos[i].codepoint;
      shaped.Advances[i] = positions[i].x_advance;
      shaped.Clusters[i] = infos[i].cluster;
    }
    return AFace.Shaped.emplace(std::u16string(AText), std::move(shaped)).first->second;
  }

  int64_t Width(TLoadedFace& AFace, int32_t AEmPx, std::u16string_view AText) {
    if (AText.empty()) return 0;
    int64_t width = 0;
    for (const int32_t advance : Shape(AFace, AText).Advances)
      width += UnitsToPixelsFloor(advance, AEmPx, AFace.UnitsPerEm);
    return width;
  }
};

TFontService& TFontService::Shared() {
  static TFontService service;
  return service;
}

TFontService::TFontService() : FImpl(std::make_unique<TImpl>()) {}

TFontService::~TFontService() = default;

int32_t TFontService::EmHeightPx(double ASizePt, int32_t ADPI) noexcept {
  if (ADPI < 1) return 0;
  int32_t points = RoundToInt(ASizePt);
  if (points < 1) points = 1;
  const int32_t em = MulDiv(points, ADPI, 72);
  return em < 1 ? 0 : em;
}

bool TFontService::MatchFamily(std::u16string_view AFamily, bool ABold, bool AItalic, TFontFileRef& AFont) {
  const std::lock_guard<std::mutex> guard(FImpl->Lock);
  return FImpl->Match(AFamily, ABold, AItalic, false, AFont);
}

bool TFontService::MatchTrueTypeFamily(std::u16string_view AFamily, bool ABold, bool AItalic, TFontFileRef& AFont) {
  const std::lock_guard<std::mutex> guard(FImpl->Lock);
  return FImpl->Match(AFamily, ABold, AItalic, true, AFont);
}

int32_t TFontService::UnitsPerEm(const TFontFileRef& AFont) {
  const std::lock_guard<std::mutex> guard(FImpl->Lock);
  const TLoadedFace* face = FImpl->Load(AFont);
  return face == nullptr ? 0 : ClampToInt(face->UnitsPerEm);
}

bool TFontService::TextWidthPx(const TFontFileRef& AFont, int32_t AEmPx, std::u16string_view AText,
                               int32_t& AWidth) {
  AWidth = 0;
  if (AEmPx < 1) return false;
  const std::lock_guard<std::mutex> guard(FImpl->Lock);
  TLoadedFace* face = FImpl->Load(AFont);
  if (face == nullptr) return false;
  AWidth = ClampToInt(FImpl->Width(*face, AEmPx, AText));
  return true;
}

bool TFontService::MetricsPx(const TFontFileRef& AFont, int32_t AEmPx, TFontMetricsPx& AMetrics) {
  AMetrics = TFontMetricsPx{};
  if (AEmPx < 1) return false;
  const std::lock_guard<std::mutex> guard(FImpl->Lock);
  TLoadedFace* face = FImpl->Load(AFont);
  if (face == nullptr) return false;
  AMetrics.Ascent = ClampToInt(UnitsToPixelsRound(face->Ascent, AEmPx, face->UnitsPerEm));
  AMetrics.Descent = ClampToInt(UnitsToPixelsRound(face->Descent, AEmPx, face->UnitsPerEm));
  AMetrics.Height = ClampToInt(static_cast<int64_t>(AMetrics.Ascent) + AMetrics.Descent);
  return true;
}

bool TFontService::GlyphRunPx(const TFontFileRef& AFont, int32_t AEmPx, std::u16string_view AText,
                              TGlyphRunPx& ARun) {
  ARun.Glyphs.clear();
  ARun.Advances.clear();
  ARun.Clusters.clear();
  ARun.Width = 0;
  if (AEmPx < 1) return false;
  const std::lock_guard<std::mutex> guard(FImpl->Lock);
  TLoadedFace* face = FImpl->Load(AFont);
  if (face == nullptr) return false;
  if (AText.empty()) return true;
  const TShapedText& shaped = FImpl->Shape(*face, AText);
  const size_t count = shaped.Glyphs.size();
  ARun.Glyphs.assign(shaped.Glyphs.begin(), shaped.Glyphs.end());
  ARun.Clusters.assign(shaped.Clusters.begin(), shaped.Clusters.end());
  ARun.Advances.resize(count);
  int64_t width = 0;
  for (size_t i = 0; i < count; ++i) {
    const int64_t advance = UnitsToPixelsFloor(shaped.Advances[i], AEmPx, face->UnitsPerEm);
    ARun.Advances[i] = ClampToInt(advance);
    width += advance;
  }
  ARun.Width = ClampToInt(width);
  return true;
}

bool TFontService::MaxDigitWidthPx(const TFontFileRef& AFont, int32_t AEmPx, int32_t& AWidth) {
  AWidth = 0;
  if (AEmPx < 1) return false;
  const std::lock_guard<std::mutex> guard(FImpl->Lock);
  TLoadedFace* face = FImpl->Load(AFont);
  if (face == nullptr) return false;
  if (const auto it = face->MaxDigitWidthByEm.find(AEmPx); it != face->MaxDigitWidthByEm.end()) {
    AWidth = it->second;
    return true;
  }
  int64_t widest = 0;
  for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
    const int64_t w = FImpl->Width(*face, AEmPx, std::u16string_view(&digit, 1));
    if (w > widest) widest = w;
  }
  AWidth = ClampToInt(widest);
  face->MaxDigitWidthByEm.emplace(AEmPx, AWidth);
  return true;
}

bool TFontService::TextWidthPx(std::u16string_view AFamily, double ASizePt, int32_t ADPI, bool ABold, bool AItalic,
                               std::u16string_view AText, int32_t& AWidth) {
  AWidth = 0;
  TFontFileRef font;
  const int32_t em = EmHeightPx(ASizePt, ADPI);
  return em > 0 && MatchFamily(AFamily, ABold, AItalic, font) && TextWidthPx(font, em, AText, AWidth);
}

bool TFontService::MetricsPx(std::u16string_view AFamily, double ASizePt, int32_t ADPI, bool ABold, bool AItalic,
                             TFontMetricsPx& AMetrics) {
  AMetrics = TFontMetricsPx{};
  TFontFileRef font;
  const int32_t em = EmHeightPx(ASizePt, ADPI);
  return em > 0 && MatchFamily(AFamily, ABold, AItalic, font) && MetricsPx(font, em, AMetrics);
}

bool TFontService::MaxDigitWidthPx(std::u16string_view AFamily, double ASizePt, int32_t ADPI, bool ABold,
                                   bool AItalic, int32_t& AWidth) {
  AWidth = 0;
  TFontFileRef font;
  const int32_t em = EmHeightPx(ASizePt, ADPI);
  return em > 0 && MatchFamily(AFamily, ABold, AItalic, font) && MaxDigitWidthPx(font, em, AWidth);
}

void TFontService::ClearCache() {
  const std::lock_guard<std::mutex> guard(FImpl->Lock);
  FImpl->Matches.clear();
  FImpl->Faces.clear();
}

}  // namespace corvanite
