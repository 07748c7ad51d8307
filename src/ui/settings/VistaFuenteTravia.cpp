/*
 * Draws a reduced live copy of one source. A timer that runs between the show and hide events
 * calls pintarAhora, which takes the source's image, filters it if asked, scales it, renders it
 * into a pixel buffer and keeps a copy in imagen_. paintEvent only fits that stored copy into the
 * widget, so a resize or expose never renders the source again.
 */
#include "ui/settings/VistaFuenteTravia.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "compositor/ContextoRenderComposicion.h"
#include "compositor/MotorGraficoComposicion.h"
#include "compositor/RegistroFiltrosFuente.h"
#include "engine/MotorTravia.h"
#include "foundation/Reloj.h"
#include "platform/video/BufferPixeles.h"

namespace travia {

namespace {
constexpr double ladoMaximo = 640;
}  // namespace

VistaFuenteTravia::VistaFuenteTravia(std::weak_ptr<MotorTravia> motor, const Uuid& fuente, bool conFiltros,
                                     QWidget* padre)
    : QWidget(padre), motor_(std::move(motor)), fuente_(fuente), conFiltros_(conFiltros) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Integer division gives 66 ms, a hair over 15 ticks per second.
  temporizador_.setInterval(1000 / 15);
  connect(&temporizador_, &QTimer::timeout, this, &VistaFuenteTravia::pintarAhora);
}

void VistaFuenteTravia::showEvent(QShowEvent* evento) {
  QWidget::showEvent(evento);
  temporizador_.start();
}

void VistaFuenteTravia::hideEvent(QHideEvent* evento) {
  QWidget::hideEvent(evento);
  temporizador_.stop();
}

void VistaFuenteTravia::pintarAhora() {
  const auto motor = motor_.lock();
  if (!motor) return;
  const auto fuente = motor->fuenteViva(fuente_);
  if (!fuente) return;
  auto imagen = fuente->imagenActual();
  if (!imagen) return;
  const auto grafico = MotorGraficoComposicion::compartido();
  if (conFiltros_) {
    // Filters are configured and applied under the compositor's lock; the
    // recipe they give back is rendered outside it, as a canvas does.
    std::scoped_lock cerrojo(cerrojoComposicion());
    for (const auto& filtro : RegistroFiltrosFuente::compartido().filtros(fuente)) {
      if (!filtro->activo) continue;
      // Read again for each filter, since the one before may have changed the image's size.
      const auto e = imagen->extension();
      ContextoRenderComposicion contexto(grafico, Reloj::ahora(), Tamano{e.ancho(), e.alto()}, 15);
      *imagen = filtro->aplicar(*imagen, contexto);
    }
  }
  const auto e = imagen->extension();
  if (!(e.ancho() > 0 && e.alto() > 0 && std::isfinite(e.ancho()))) return;
  // 1920x1080 gives k = 1/3 and a 640x360 picture; 320x240 would give 2, so it is held at 1.
  const double k = std::min(ladoMaximo / std::max(e.ancho(), e.alto()), 1.0);
  // The offset is in unscaled units, so the move to the origin comes before the scaling.
  const auto escalada = imagen->trasladada(-e.x(), -e.y()).transformada(plataforma::Transformacion::escala(k, k));
  // A 2000x1 strip has k = 0.32 and its height rounds to 0; the floor of 1 keeps the buffer valid.
  const int ancho = std::max(1, static_cast<int>(std::lround(e.ancho() * k)));
  const int alto = std::max(1, static_cast<int>(std::lround(e.alto() * k)));
  auto buffer = plataforma::BufferPixeles::crear(ancho, alto, plataforma::FormatoPixel::bgra);
  if (!buffer || !grafico->renderizar(escalada, *buffer)) return;
  // Premultiplied BGRA in memory is Qt's premultiplied ARGB32 on this byte order.
  QImage vista(buffer->plano(0), ancho, alto, static_cast<qsizetype>(buffer->paso(0)),
               QImage::Format_ARGB32_Premultiplied);
  // The QImage above only borrows the buffer's memory, which goes when this function returns, so a
  // deep copy is kept.
  imagen_ = vista.copy();
  update();
}

void VistaFuenteTravia::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // WA_OpaquePaintEvent stops Qt from erasing the background, so the whole rectangle must be
  // filled here, bars included.
  p.fillRect(rect(), Qt::black);
  if (imagen_.isNull()) return;
  const QSize encaje = imagen_.size().scaled(size(), Qt::KeepAspectRatio);
  const QRect destino(QPoint((width() - encaje.width()) / 2, (height() - encaje.height()) / 2), encaje);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(destino, imagen_);
}

}  // namespace travia
