#include "Corvanite.FontService.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>
#include <unicode/ubidi.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.CellFormat.h"

namespace corvanite {

namespace {

// The shaped glyphs of a text in design units, which serve every pixel size.
struct TShapedText {
  std::vector<uint32_t> Glyphs;
  std::vector<int32_t> Advances;
  std::vector<uint32_t> Clusters;
  std::vector<uint16_t> Faces;  // empty when every glyph is the face's own
  // Each glyph's shift from its pen position, in its face's units; empty
  // while no glyph moves (filled in once one does).
  std::vector<int32_t> OffsetsX;
  std::vector<int32_t> OffsetsY;

  // The shift of the glyph just added.
  void AddOffset(int32_t AX, int32_t AY) {
    if (OffsetsX.empty()) {
      if (AX == 0 && AY == 0) return;
      OffsetsX.assign(Glyphs.size() - 1, 0);
      OffsetsY.assign(Glyphs.size() - 1, 0);
    }
    OffsetsX.push_back(AX);
    OffsetsY.push_back(AY);
  }
  [[nodiscard]] int32_t OffsetXAt(size_t AGlyph) const noexcept { return OffsetsX.empty() ? 0 : OffsetsX[AGlyph]; }
  [[nodiscard]] int32_t OffsetYAt(size_t AGlyph) const noexcept { return OffsetsY.empty() ? 0 : OffsetsY[AGlyph]; }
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
  // By base direction (bit 0: right to left) and fallback kind (bit 1:
  // TrueType faces only).
  std::unordered_map<std::u16string, TShapedText, TTextHash, TTextEqual> Shaped[4];
  // A single code point's fallback face (0: none), by code point, language,
  // weight, slant and fallback kind.
  std::unordered_map<uint64_t, uint16_t> FallbackByChar;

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


// Characters that draw nothing and need no glyph of their own.
bool FontDefaultIgnorable(uint32_t C) noexcept {
  return C == 0x00AD || C == 0x034F || C == 0x061C || (C >= 0x115F && C <= 0x1160) || (C >= 0x17B4 && C <= 0x17B5) ||
         (C >= 0x180B && C <= 0x180F) || (C >= 0x200B && C <= 0x200F) || (C >= 0x202A && C <= 0x202E) ||
         (C >= 0x2060 && C <= 0x206F) || C == 0x3164 || (C >= 0xFE00 && C <= 0xFE0F) || C == 0xFEFF || C == 0xFFA0 ||
         (C >= 0xFFF0 && C <= 0xFFF8) || (C >= 0x1BCA0 && C <= 0x1BCA3) || (C >= 0x1D173 && C <= 0x1D17A) ||
         (C >= 0xE0000 && C <= 0xE0FFF);
}

// The code point at AAt (a lone surrogate stands for itself) and its length.
uint32_t FontCodePointAt(std::u16string_view AText, size_t AAt, size_t& ALength) noexcept {
  const char16_t c = AText[AAt];
  ALength = 1;
  if (c >= 0xD800 && c <= 0xDBFF && AAt + 1 < AText.size() && AText[AAt + 1] >= 0xDC00 && AText[AAt + 1] <= 0xDFFF) {
    ALength = 2;
    return 0x10000u + ((static_cast<uint32_t>(c) - 0xD800u) << 10) + (static_cast<uint32_t>(AText[AAt + 1]) - 0xDC00u);
  }
  return c;
}

// Whether a text needs the bidirectional algorithm in a left-to-right paragraph.
bool FontNeedsBidi(std::u16string_view AText) noexcept {
  for (size_t i = 0; i < AText.size(); ++i) {
    const char16_t c = AText[i];
    if (IsStrongRtlChar(c) || c == 0x200F || c == 0x202B || c == 0x202E || c == 0x2067) return true;
    // Right-to-left scripts beyond the Basic Multilingual Plane (U+10800..U+10FFF, U+1E800..U+1EFFF).
    if (c >= 0xD802 && c <= 0xD803) return true;
    if (c == 0xD83A || c == 0xD83B) return true;
  }
  return false;
}

// The languages fontconfig orders a script's faces for ("" for none).
constexpr const char* kFontLanguages[] = {"", "ar", "he", "hi", "th", "ja", "ko"};

// The index in kFontLanguages of the language a script's faces are ordered for.
uint32_t FontScriptLanguage(hb_script_t AScript, bool AHasKana, bool AHasHangul) noexcept {
  switch (AScript) {
    case HB_SCRIPT_ARABIC: return 1;
    case HB_SCRIPT_HEBREW: return 2;
    case HB_SCRIPT_DEVANAGARI: return 3;
    case HB_SCRIPT_THAI: return 4;
    case HB_SCRIPT_HIRAGANA:
    case HB_SCRIPT_KATAKANA: return 5;
    case HB_SCRIPT_HANGUL: return 6;
    case HB_SCRIPT_HAN: return AHasKana ? 5 : AHasHangul ? 6 : 0;
    default: return 0;
  }
}

// A piece of text of one direction and script, in logical positions.
struct TShapeItem {
  uint32_t Start = 0;
  uint32_t Length = 0;
  bool RightToLeft = false;
  hb_script_t Script = HB_SCRIPT_COMMON;
};

// A fallback face: the file, its units per em, and the loaded face (null
// until loaded or after the cache is cleared).
struct TFallbackFace {
  TFontFileRef File;
  int64_t UnitsPerEm = 0;
};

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
  // Fallback faces by id - 1; kept for the process's life so ids stay valid.
  std::vector<TFallbackFace> Fallbacks;
  std::map<std::tuple<std::string, int32_t, bool, bool>, uint16_t> FallbackIds;
  // fontconfig's order of faces for a family, weight, slant, kind and language.
  std::map<std::tuple<std::u16string, bool, bool, bool, std::string>, FcFontSet*> Orders;
  UBiDi* Bidi = nullptr;
  std::vector<TShapeItem> Items;

  TImpl() {
    if (FT_Init_FreeType(&Library) != 0) Library = nullptr;
    Buffer = hb_buffer_create();
    hb_feature_from_string("-kern", -1, &NoKerning);
  }
  TImpl(const TImpl&) = delete;
  TImpl& operator=(const TImpl&) = delete;
  ~TImpl() {
    Faces.clear();
    ClearOrders();
    if (Bidi != nullptr) ubidi_close(Bidi);
    hb_buffer_destroy(Buffer);
    if (Library != nullptr) FT_Done_FreeType(Library);
    if (Config != nullptr) FcConfigDestroy(Config);
  }

  void ClearOrders() {
    for (auto& entry : Orders)
      if (entry.second != nullptr) FcFontSetDestroy(entry.second);
    Orders.clear();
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
    AFound.Bold = ABold;
    AFound.Italic = AItalic;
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
    found.TrueTypeOnly = ATrueTypeOnly;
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

  // fontconfig's faces for a family in its order of preference.
  FcFontSet* Order(const TFontFileRef& AFont, uint32_t ALanguage) {
    const char* language = kFontLanguages[ALanguage];
    auto key = std::make_tuple(AFont.FamilyName, AFont.Bold, AFont.Italic, AFont.TrueTypeOnly, std::string(language));
    if (const auto it = Orders.find(key); it != Orders.end()) return it->second;
    FcFontSet* sorted = nullptr;
    if (FcConfig* config = GetConfig(); config != nullptr) {
      FcPattern* pattern = FcPatternCreate();
      const std::string family = Utf16ToUtf8(AFont.FamilyName);
      if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
      if (*language != 0) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language));
      FcPatternAddInteger(pattern, FC_WEIGHT, AFont.Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
      FcPatternAddInteger(pattern, FC_SLANT, AFont.Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
      FcConfigSubstitute(config, pattern, FcMatchPattern);
      FcDefaultSubstitute(pattern);
      FcResult result = FcResultNoMatch;
      sorted = FcFontSort(config, pattern, FcTrue, nullptr, &result);
      FcPatternDestroy(pattern);
    }
    Orders.emplace(std::move(key), sorted);
    return sorted;
  }

  // The id of a fallback face, registered on first use; 0 when the file
  // does not load as a scalable face or no id is left.
  uint16_t FallbackId(const TFontFileRef& AFile) {
    auto key = std::make_tuple(AFile.FilePath, AFile.FaceIndex, AFile.SyntheticBold, AFile.SyntheticItalic);
    if (const auto it = FallbackIds.find(key); it != FallbackIds.end()) return it->second;
    uint16_t id = 0;
    if (const TLoadedFace* face = Load(AFile); face != nullptr && Fallbacks.size() < 0xFFFEu) {
      Fallbacks.push_back(TFallbackFace{AFile, face->UnitsPerEm});
      id = static_cast<uint16_t>(Fallbacks.size());
    }
    FallbackIds.emplace(std::move(key), id);
    return id;
  }

  TLoadedFace* FallbackFace(uint16_t AId) {
    return AId == 0 || AId > Fallbacks.size() ? nullptr : Load(Fallbacks[AId - 1].File);
  }

  int64_t UnitsPerEmOf(const TLoadedFace& AFace, uint16_t AId) const noexcept {
    return AId == 0 || AId > Fallbacks.size() ? AFace.UnitsPerEm : Fallbacks[AId - 1].UnitsPerEm;
  }

  // The first face in fontconfig's order, other than the font's own file,
  // that has every drawn character of a cluster; 0 when none has.
  uint16_t FindFallback(TLoadedFace& AOwn, const TFontFileRef& AFont, std::u16string_view ACluster,
                        uint32_t ALanguage) {
    uint32_t chars[16];
    size_t count = 0;
    for (size_t i = 0, n = 0; i < ACluster.size() && count < std::size(chars); i += n) {
      const uint32_t c = FontCodePointAt(ACluster, i, n);
      if (!FontDefaultIgnorable(c)) chars[count++] = c;
    }
    if (count == 0) return 0;
    const uint64_t key = (uint64_t{chars[0]} << 8) | (uint64_t{ALanguage} << 3) | (AFont.Bold ? 4u : 0u) |
                         (AFont.Italic ? 2u : 0u) | (AFont.TrueTypeOnly ? 1u : 0u);
    if (count == 1)
      if (const auto it = AOwn.FallbackByChar.find(key); it != AOwn.FallbackByChar.end()) return it->second;
    uint16_t found = 0;
    if (FcFontSet* order = Order(AFont, ALanguage); order != nullptr) {
      for (int i = 0; i < order->nfont && found == 0; ++i) {
        FcPattern* candidate = order->fonts[i];
        FcCharSet* charset = nullptr;
        FcBool outline = FcFalse;
        if (FcPatternGetCharSet(candidate, FC_CHARSET, 0, &charset) != FcResultMatch || charset == nullptr) continue;
        if (FcPatternGetBool(candidate, FC_OUTLINE, 0, &outline) != FcResultMatch || outline != FcTrue) continue;
        if (AFont.TrueTypeOnly && !IsTrueTypeOutline(candidate)) continue;
        bool covers = true;
        for (size_t k = 0; k < count && covers; ++k) covers = FcCharSetHasChar(charset, chars[k]) == FcTrue;
        if (!covers) continue;
        TFontFileRef file;
        ReadMatch(candidate, AFont.Bold, AFont.Italic, file);
        if (!file.IsValid() || (file.FilePath == AFont.FilePath && file.FaceIndex == AFont.FaceIndex)) continue;
        file.TrueTypeOnly = AFont.TrueTypeOnly;
        found = FallbackId(file);
      }
    }
    if (count == 1) AOwn.FallbackByChar.emplace(key, found);
    return found;
  }

  // Shapes one item of AText into AOut, appending in visual order.
  void ShapePiece(TLoadedFace& AFace, std::u16string_view AText, uint32_t AStart, uint32_t ALength, bool ARightToLeft,
                  hb_script_t AScript, uint16_t AFaceId, TShapedText& AOut) {
    hb_buffer_clear_contents(Buffer);
    hb_buffer_add_utf16(Buffer, reinterpret_cast<const uint16_t*>(AText.data()), static_cast<int>(AText.size()),
                        AStart, static_cast<int>(ALength));
    hb_buffer_set_direction(Buffer, ARightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    if (AScript != HB_SCRIPT_COMMON && AScript != HB_SCRIPT_INHERITED && AScript != HB_SCRIPT_UNKNOWN)
      hb_buffer_set_script(Buffer, AScript);
    hb_buffer_guess_segment_properties(Buffer);
    hb_shape(AFace.Font, Buffer, &NoKerning, 1);
    unsigned int count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(Buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(Buffer, &count);
    for (unsigned int i = 0; i < count; ++i) {
      AOut.Glyphs.push_back(infos[i].codepoint);
      AOut.Advances.push_back(positions[i].x_advance);
      AOut.Clusters.push_back(infos[i].cluster);
      AOut.Faces.push_back(AFaceId);
      AOut.AddOffset(positions[i].x_offset, positions[i].y_offset);
    }
  }

  // One item shaped in the face, its missing clusters from fallback faces.
  void ShapeItem(TLoadedFace& AFace, const TFontFileRef& AFont, std::u16string_view AText, const TShapeItem& AItem,
                 uint32_t ALanguage, TShapedText& AOut) {
    const size_t first = AOut.Glyphs.size();
    ShapePiece(AFace, AText, AItem.Start, AItem.Length, AItem.RightToLeft, AItem.Script, 0, AOut);
    const size_t end = AOut.Glyphs.size();
    if (std::find(AOut.Glyphs.begin() + static_cast<std::ptrdiff_t>(first), AOut.Glyphs.end(), 0u) ==
        AOut.Glyphs.end())
      return;
    // The item's glyphs, taken out and put back cluster by cluster.
    TShapedText own;
    own.Glyphs.assign(AOut.Glyphs.begin() + static_cast<std::ptrdiff_t>(first), AOut.Glyphs.end());
    own.Advances.assign(AOut.Advances.begin() + static_cast<std::ptrdiff_t>(first), AOut.Advances.end());
    own.Clusters.assign(AOut.Clusters.begin() + static_cast<std::ptrdiff_t>(first), AOut.Clusters.end());
    if (!AOut.OffsetsX.empty()) {
      own.OffsetsX.assign(AOut.OffsetsX.begin() + static_cast<std::ptrdiff_t>(first), AOut.OffsetsX.end());
      own.OffsetsY.assign(AOut.OffsetsY.begin() + static_cast<std::ptrdiff_t>(first), AOut.OffsetsY.end());
      AOut.OffsetsX.resize(first);
      AOut.OffsetsY.resize(first);
    }
    AOut.Glyphs.resize(first);
    AOut.Advances.resize(first);
    AOut.Clusters.resize(first);
    AOut.Faces.resize(first);
    std::vector<uint32_t> starts(own.Clusters);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    const uint32_t itemEnd = AItem.Start + AItem.Length;
    const auto clusterEnd = [&](uint32_t AClusterStart) {
      const auto next = std::upper_bound(starts.begin(), starts.end(), AClusterStart);
      return next == starts.end() ? itemEnd : *next;
    };
    const size_t count = end - first;
    size_t i = 0;
    while (i < count) {
      // The glyphs of one cluster, and whether one is missing.
      size_t j = i;
      bool missing = false;
      for (; j < count && own.Clusters[j] == own.Clusters[i]; ++j) missing = missing || own.Glyphs[j] == 0;
      uint16_t id = 0;
      if (missing) {
        const uint32_t c = own.Clusters[i];
        id = FindFallback(AFace, AFont, AText.substr(c, clusterEnd(c) - c), ALanguage);
      }
      TLoadedFace* fallback = id == 0 ? nullptr : FallbackFace(id);
      if (fallback == nullptr) {
        for (size_t k = i; k < j; ++k) {
          AOut.Glyphs.push_back(own.Glyphs[k]);
          AOut.Advances.push_back(own.Advances[k]);
          AOut.Clusters.push_back(own.Clusters[k]);
          AOut.Faces.push_back(0);
          AOut.AddOffset(own.OffsetXAt(k), own.OffsetYAt(k));
        }
        i = j;
        continue;
      }
      // Following clusters that miss glyphs and fall back to the same face are shaped with it together.
      uint32_t lo = own.Clusters[i], hi = clusterEnd(own.Clusters[i]);
      size_t k = j;
      while (k < count) {
        size_t m = k;
        bool alsoMissing = false;
        for (; m < count && own.Clusters[m] == own.Clusters[k]; ++m) alsoMissing = alsoMissing || own.Glyphs[m] == 0;
        const uint32_t c = own.Clusters[k];
        const uint32_t cEnd = clusterEnd(c);
        const bool adjacent = cEnd == lo || c == hi;
        if (!alsoMissing || !adjacent || FindFallback(AFace, AFont, AText.substr(c, cEnd - c), ALanguage) != id)
          break;
        lo = std::min(lo, c);
        hi = std::max(hi, cEnd);
        k = m;
      }
      ShapePiece(*fallback, AText, lo, hi - lo, AItem.RightToLeft, AItem.Script, id, AOut);
      i = k;
    }
  }

  // The items of a text in visual order: runs of one direction (the
  // bidirectional algorithm, when the text needs it), split by script.
  void Itemize(std::u16string_view AText, bool ARightToLeft, bool& AHasKana, bool& AHasHangul) {
    Items.clear();
    AHasKana = AHasHangul = false;
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    const auto addScriptRuns = [&](uint32_t AStart, uint32_t ALength, bool ARtl) {
      const size_t at = Items.size();
      TShapeItem item{AStart, 0, ARtl, HB_SCRIPT_COMMON};
      for (uint32_t i = AStart, n = 0; i < AStart + ALength; i += static_cast<uint32_t>(n)) {
        size_t length = 0;
        const hb_script_t script = hb_unicode_script(unicode, FontCodePointAt(AText, i, length));
        n = length;
        AHasKana = AHasKana || script == HB_SCRIPT_HIRAGANA || script == HB_SCRIPT_KATAKANA;
        AHasHangul = AHasHangul || script == HB_SCRIPT_HANGUL;
        const bool real = script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED && script != HB_SCRIPT_UNKNOWN;
        if (real && item.Script != script) {
          if (item.Script == HB_SCRIPT_COMMON) {
            item.Script = script;
          } else {
            item.Length = i - item.Start;
            Items.push_back(item);
            item = TShapeItem{i, 0, ARtl, script};
          }
        }
      }
      item.Length = AStart + ALength - item.Start;
      if (item.Length > 0) Items.push_back(item);
      // A right-to-left run's script runs follow each other leftwards.
      if (ARtl) std::reverse(Items.begin() + static_cast<std::ptrdiff_t>(at), Items.end());
    };
    const auto length = static_cast<int32_t>(AText.size());
    if (!ARightToLeft && !FontNeedsBidi(AText)) {
      addScriptRuns(0, static_cast<uint32_t>(length), false);
      return;
    }
    UErrorCode error = U_ZERO_ERROR;
    if (Bidi == nullptr) Bidi = ubidi_open();
    if (Bidi != nullptr)
      ubidi_setPara(Bidi, reinterpret_cast<const UChar*>(AText.data()), length, ARightToLeft ? 1 : 0, nullptr,
                    &error);
    const int32_t runs = Bidi != nullptr && U_SUCCESS(error) ? ubidi_countRuns(Bidi, &error) : -1;
    if (runs < 0 || U_FAILURE(error)) {
      addScriptRuns(0, static_cast<uint32_t>(length), ARightToLeft);
      return;
    }
    for (int32_t r = 0; r < runs; ++r) {
      int32_t start = 0, count = 0;
      const UBiDiDirection direction = ubidi_getVisualRun(Bidi, r, &start, &count);
      if (count > 0)
        addScriptRuns(static_cast<uint32_t>(start), static_cast<uint32_t>(count), direction == UBIDI_RTL);
    }
  }

  // The glyphs and design advances of a text, shaped once per face.
  const TShapedText& Shape(TLoadedFace& AFace, const TFontFileRef& AFont, std::u16string_view AText,
                           bool ARightToLeft) {
    auto& cache = AFace.Shaped[(ARightToLeft ? 1 : 0) + (AFont.TrueTypeOnly ? 2 : 0)];
    if (const auto it = cache.find(AText); it != cache.end()) return it->second;
    if (cache.size() >= kShapedTextsPerFace) cache.clear();
    TShapedText shaped;
    bool kana = false, hangul = false;
    Itemize(AText, ARightToLeft, kana, hangul);
    for (const TShapeItem& item : Items)
      ShapeItem(AFace, AFont, AText, item, FontScriptLanguage(item.Script, kana, hangul), shaped);
    if (std::all_of(shaped.Faces.begin(), shaped.Faces.end(), [](uint16_t AId) { return AId == 0; }))
      shaped.Faces.clear();
    const auto zero = [](int32_t AOffset) { return AOffset == 0; };
    if (std::all_of(shaped.OffsetsX.begin(), shaped.OffsetsX.end(), zero) &&
        std::all_of(shaped.OffsetsY.begin(), shaped.OffsetsY.end(), zero)) {
      shaped.OffsetsX.clear();
      shaped.OffsetsY.clear();
    }
    return cache.emplace(std::u16string(AText), std::move(shaped)).first->second;
  }

  int64_t Width(TLoadedFace& AFace, const TFontFileRef& AFont, int32_t AEmPx, std::u16string_view AText) {
    if (AText.empty()) return 0;
    const TShapedText& shaped = Shape(AFace, AFont, AText, false);
    int64_t width = 0;
    for (size_t i = 0; i < shaped.Advances.size(); ++i)
      width += UnitsToPixelsFloor(shaped.Advances[i], AEmPx,
                                  UnitsPerEmOf(AFace, shaped.Faces.empty() ? 0 : shaped.Faces[i]));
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
  AWidth = ClampToInt(FImpl->Width(*face, AFont, AEmPx, AText));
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
                              TGlyphRunPx& ARun, bool ARightToLeft) {
  ARun.Glyphs.clear();
  ARun.Advances.clear();
  ARun.Clusters.clear();
  ARun.Faces.clear();
  ARun.OffsetsX.clear();
  ARun.OffsetsY.clear();
  ARun.Width = 0;
  if (AEmPx < 1) return false;
  const std::lock_guard<std::mutex> guard(FImpl->Lock);
  TLoadedFace* face = FImpl->Load(AFont);
  if (face == nullptr) return false;
  if (AText.empty()) return true;
  const TShapedText& shaped = FImpl->Shape(*face, AFont, AText, ARightToLeft);
  const size_t count = shaped.Glyphs.size();
  ARun.Glyphs.assign(shaped.Glyphs.begin(), shaped.Glyphs.end());
  ARun.Clusters.assign(shaped.Clusters.begin(), shaped.Clusters.end());
  ARun.Faces.assign(shaped.Faces.begin(), shaped.Faces.end());
  ARun.Advances.resize(count);
  int64_t width = 0;
  for (size_t i = 0; i < count; ++i) {
    const int64_t advance =
        UnitsToPixelsFloor(shaped.Advances[i], AEmPx, FImpl->UnitsPerEmOf(*face, ARun.FaceOf(i)));
    ARun.Advances[i] = ClampToInt(advance);
    width += advance;
  }
  if (!shaped.OffsetsX.empty()) {
    ARun.OffsetsX.resize(count);
    ARun.OffsetsY.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const int64_t units = FImpl->UnitsPerEmOf(*face, ARun.FaceOf(i));
      ARun.OffsetsX[i] = ClampToInt(UnitsToPixelsRound(shaped.OffsetsX[i], AEmPx, units));
      ARun.OffsetsY[i] = ClampToInt(UnitsToPixelsRound(shaped.OffsetsY[i], AEmPx, units));
    }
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
    const int64_t w = FImpl->Width(*face, AFont, AEmPx, std::u16string_view(&digit, 1));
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

bool TFontService::FallbackFont(uint16_t AFace, TFontFileRef& AFont) {
  const std::lock_guard<std::mutex> guard(FImpl->Lock);
  if (AFace == 0 || AFace > FImpl->Fallbacks.size()) return false;
  AFont = FImpl->Fallbacks[AFace - 1].File;
  return true;
}

void TFontService::ClearCache() {
  const std::lock_guard<std::mutex> guard(FImpl->Lock);
  FImpl->Matches.clear();
  FImpl->Faces.clear();
  FImpl->ClearOrders();
}

}  // namespace corvanite
