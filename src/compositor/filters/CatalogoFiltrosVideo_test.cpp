/*
 * Holds the catalogue to a written-out table of ids and names in menu order. For each entry it
 * then creates a filter by id and compares it with what the entry announces, and it ends with two
 * ids that must find nothing.
 */
#include "compositor/filters/CatalogoFiltrosVideo.h"

#include <gtest/gtest.h>

#include <set>

#include "foundation/DescripcionAjusteCaptura.h"

namespace travia {
namespace {

TEST(CatalogoFiltrosVideo, OrdenDelMenuYCreacionPorTipo) {
  const std::pair<std::string_view, std::string_view> esperados[] = {
      {"chroma_key_filter_v2", "Clave cromática"},
      {"color_key_filter_v2", "Clave de color"},
      {"luma_key_filter_v2", "Clave luma"},
      {"color_filter_v2", "Corrección de color"},
      {"crop_filter", "Recortar/Rellenar"},
      {"mask_filter_v2", "Máscara de imagen/Mezcla"},
      {"clut_filter", "Aplicar LUT"},
      {"sharpness_filter_v2", "Nitidez"},
      {"scroll_filter", "Desplazamiento"},
      {"scale_filter", "Escalado/Relación de aspecto"},
      {"async_delay_filter", "Retraso de video (asíncrono)"},
      {"desenfoque_zev", "Desenfoque"},
  };
  const auto& tipos = CatalogoFiltrosVideo::tipos();
  // Stops here on a mismatch, because the loop below indexes esperados by the size of tipos.
  ASSERT_EQ(tipos.size(), std::size(esperados));
  for (std::size_t i = 0; i < tipos.size(); ++i) {
    SCOPED_TRACE(esperados[i].first);
    EXPECT_EQ(tipos[i].tipoID, esperados[i].first);
    EXPECT_EQ(tipos[i].nombreTipo, esperados[i].second);
    // Created through the lookup by id, so the search is tested along with the entry's own
    // factory.
    auto f = CatalogoFiltrosVideo::crear(esperados[i].first);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->tipoID(), esperados[i].first);
    EXPECT_EQ(f->nombre, esperados[i].second);
    EXPECT_TRUE(f->activo);
    EXPECT_EQ(f->ajustes(), tipos[i].ajustesPorDefecto());
    // Every schema row has its default and every default its row.
    std::set<std::string> filas, claves;
    // Collected as sets because only the keys have to agree, not their order.
    for (const auto& p : tipos[i].propiedades()) {
      filas.insert(p.clave);
      EXPECT_FALSE(p.recargaListas);
    }
    for (const auto& [k, v] : tipos[i].ajustesPorDefecto()) claves.insert(k);
    EXPECT_EQ(filas, claves);
  }
  // Differs from a real id only in its capital C.
  EXPECT_EQ(CatalogoFiltrosVideo::crear("Chroma_key_filter_v2"), nullptr);
  EXPECT_EQ(CatalogoFiltrosVideo::crear(""), nullptr);
}

}  // namespace
}  // namespace travia
