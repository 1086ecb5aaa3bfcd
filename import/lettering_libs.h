// The lettering libraries (FreeType, fontconfig, HarfBuzz, FriBidi), loaded
// when the first lettering is made, not when a program starts: with the
// libraries they pull in they took a third of the start of `bladerun-queue`,
// and most drawings have no lettering. Each call is reached through
// Lettering().
#pragma once

#include <fontconfig/fontconfig.h>
#include <fribidi.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <hb.h>

#include <string>

namespace svgimport {

#define BLADERUN_FREETYPE_CALLS(X) \
  X(FT_Done_Face) \
  X(FT_Done_FreeType) \
  X(FT_Get_Char_Index) \
  X(FT_Get_Sfnt_Table) \
  X(FT_Init_FreeType) \
  X(FT_Load_Glyph) \
  X(FT_New_Face) \
  X(FT_Outline_Decompose) \
  X(FT_Outline_EmboldenXY) \
  X(FT_Outline_Get_CBox)

#define BLADERUN_FONTCONFIG_CALLS(X) \
  X(FcCharSetAddChar) \
  X(FcCharSetCreate) \
  X(FcCharSetDestroy) \
  X(FcConfigDestroy) \
  X(FcConfigSubstitute) \
  X(FcDefaultSubstitute) \
  X(FcFontMatch) \
  X(FcInitLoadConfigAndFonts) \
  X(FcNameParse) \
  X(FcPatternAddBool) \
  X(FcPatternAddCharSet) \
  X(FcPatternAddDouble) \
  X(FcPatternAddInteger) \
  X(FcPatternAddString) \
  X(FcPatternCreate) \
  X(FcPatternDestroy) \
  X(FcPatternGet) \
  X(FcPatternGetBool) \
  X(FcPatternGetInteger) \
  X(FcPatternGetMatrix) \
  X(FcPatternGetString) \
  X(FcRangeGetDouble) \
  X(FcWeightFromOpenTypeDouble)

#define BLADERUN_HARFBUZZ_CALLS(X) \
  X(hb_blob_create_from_file) \
  X(hb_blob_destroy) \
  X(hb_buffer_add_utf32) \
  X(hb_buffer_create) \
  X(hb_buffer_destroy) \
  X(hb_buffer_get_glyph_infos) \
  X(hb_buffer_get_glyph_positions) \
  X(hb_buffer_guess_segment_properties) \
  X(hb_buffer_set_direction) \
  X(hb_face_create) \
  X(hb_face_destroy) \
  X(hb_font_create) \
  X(hb_font_destroy) \
  X(hb_font_set_scale) \
  X(hb_shape) \
  X(hb_tag_from_string) \
  X(hb_unicode_funcs_get_default) \
  X(hb_unicode_general_category)

#define BLADERUN_FRIBIDI_CALLS(X) \
  X(fribidi_get_bidi_types) \
  X(fribidi_get_bracket_types) \
  X(fribidi_get_par_embedding_levels_ex)

struct LetteringCalls {
  std::string error;  // empty once every library and call is found
#define BLADERUN_LETTERING_CALL(name) decltype(&::name) name = nullptr;
  BLADERUN_FREETYPE_CALLS(BLADERUN_LETTERING_CALL)
  BLADERUN_FONTCONFIG_CALLS(BLADERUN_LETTERING_CALL)
  BLADERUN_HARFBUZZ_CALLS(BLADERUN_LETTERING_CALL)
  BLADERUN_FRIBIDI_CALLS(BLADERUN_LETTERING_CALL)
#undef BLADERUN_LETTERING_CALL
};

// The calls, loaded on the first use; error says what is missing.
const LetteringCalls& Lettering();

}  // namespace svgimport
