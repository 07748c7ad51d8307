/*
 * Fills a 32-bit pixmap on the X server from the root window by way of the RENDER extension. One
 * picture wraps the root, another wraps the pixmap, and a copy composites the first onto the
 * second. The factory checks depth, size, extension and formats before it creates anything on the
 * server, and returns null when one of them does not fit. Later copies just queue a request on the
 * shared connection, and the destructor frees the server ids. The connection is held by reference,
 * so it must outlive the object.
 */
#include "platform/screen/RenderX.h"

namespace travia::plataforma::x11 {

namespace {

struct Formatos {
  xcb_render_pictformat_t raiz = 0;
  xcb_render_pictformat_t argb32 = 0;
};

// A format stays 0 when the server does not answer or offers no match, and crear() then gives up.
// The ARGB test fixes where each channel sits: a pixel value of 0xFF102030 must mean alpha 255,
// red 16, green 32 and blue 48.
Formatos buscarFormatos(const ConexionX& x) {
  Formatos f;
  xcb_connection_t* c = x.c();
  Respuesta<xcb_render_query_pict_formats_reply_t> r(
      xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr));
  if (!r) return f;
  for (auto it = xcb_render_query_pict_formats_formats_iterator(r.get()); it.rem > 0;
       xcb_render_pictforminfo_next(&it)) {
    const auto* p = it.data;
    if (p->type == XCB_RENDER_PICT_TYPE_DIRECT && p->depth == 32 && p->direct.alpha_mask == 0xFF &&
        p->direct.alpha_shift == 24 && p->direct.red_shift == 16 && p->direct.green_shift == 8 &&
        p->direct.blue_shift == 0 && p->direct.red_mask == 0xFF) {
      f.argb32 = p->id;
    }
  }
  // A picture on a window needs the format of that window's visual, so the root's visual is looked
  // up here.
  const xcb_visualid_t visual = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root_visual;
  for (auto s = xcb_render_query_pict_formats_screens_iterator(r.get()); s.rem > 0; xcb_render_pictscreen_next(&s)) {
    for (auto d = xcb_render_pictscreen_depths_iterator(s.data); d.rem > 0; xcb_render_pictdepth_next(&d)) {
      for (auto v = xcb_render_pictdepth_visuals_iterator(d.data); v.rem > 0; xcb_render_pictvisual_next(&v)) {
        if (v.data->visual == visual) f.raiz = v.data->format;
      }
    }
  }
  return f;
}

}  // namespace

std::unique_ptr<CopiaOpacaX> CopiaOpacaX::crear(const ConexionX& x, int ancho, int alto) {
  if (x.profundidadRaiz() != 24 || ancho <= 0 || alto <= 0) return nullptr;
  xcb_connection_t* c = x.c();
  const auto* ext = xcb_get_extension_data(c, &xcb_render_id);
  if (ext == nullptr || !ext->present) return nullptr;
  const Formatos f = buscarFormatos(x);
  if (f.raiz == 0 || f.argb32 == 0) return nullptr;
  std::unique_ptr<CopiaOpacaX> copia(new CopiaOpacaX(x));
  copia->ancho_ = ancho;
  copia->alto_ = alto;
  copia->pixmap_ = xcb_generate_id(c);
  xcb_create_pixmap(c, 32, copia->pixmap_, x.raiz(), static_cast<std::uint16_t>(ancho),
                    static_cast<std::uint16_t>(alto));
  // Child windows are part of what the screen shows.
  const std::uint32_t incluirHijas = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
  copia->origen_ = xcb_generate_id(c);
  xcb_render_create_picture(c, copia->origen_, x.raiz(), f.raiz, XCB_RENDER_CP_SUBWINDOW_MODE, &incluirHijas);
  copia->destino_ = xcb_generate_id(c);
  // The check waits for the server's answer. Requests run in order, so a pixmap that could not be
  // created also shows up here, as a bad drawable. On an error, destroying copia frees the ids.
  Respuesta<xcb_generic_error_t> error(xcb_request_check(
      c, xcb_render_create_picture_checked(c, copia->destino_, copia->pixmap_, f.argb32, 0, nullptr)));
  if (error) return nullptr;
  return copia;
}

CopiaOpacaX::~CopiaOpacaX() {
  xcb_connection_t* c = x_.c();
  if (destino_ != 0) xcb_render_free_picture(c, destino_);
  if (origen_ != 0) xcb_render_free_picture(c, origen_);
  if (pixmap_ != 0) xcb_free_pixmap(c, pixmap_);
}

void CopiaOpacaX::copiar(int x, int y) {
  // A source without alpha reads as opaque, so Src writes alpha 255.
  xcb_render_composite(x_.c(), XCB_RENDER_PICT_OP_SRC, origen_, XCB_NONE, destino_, static_cast<std::int16_t>(x),
                       static_cast<std::int16_t>(y), 0, 0, 0, 0, static_cast<std::uint16_t>(ancho_),
                       static_cast<std::uint16_t>(alto_));
}

}  // namespace travia::plataforma::x11
