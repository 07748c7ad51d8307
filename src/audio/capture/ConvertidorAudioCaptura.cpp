/*
 * Turns captured PCM of several layouts into stereo float blocks at the mixer's rate. Raw buffers
 * are decoded into one float array per channel, folded to left and right by the channel mode, then
 * passed through or resampled; callers that already have separate float channels enter at the
 * folding stage. The scratch arrays, the resampler and two running times persist between calls and
 * no lock guards them, so one converter takes the consecutive blocks of one source, one call at a
 * time. Input it cannot use yields no block.
 */
#include "audio/capture/ConvertidorAudioCaptura.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "audio/DecibelesAudio.h"
#include "platform/resample/RemuestreadorAudio.h"

namespace travia {
namespace {

// Copies the bytes because a sample may start at an address not aligned for T, where reading
// through a cast pointer would be undefined.
template <typename T>
T leer(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

// Swaps only when the sample's byte order differs from the host's; the comparison holds when both
// are big-endian or both are not.
template <typename T>
T girar(T v, bool bigEndian) {
  return bigEndian == (std::endian::native == std::endian::big) ? v : std::byteswap(v);
}

// One sample as the format says; sizes the format cannot have read as 0.
float decodificar(const unsigned char* p, int bytes, const FormatoPCM& f) {
  if (f.flotante) {
    if (bytes == 4) return std::bit_cast<float>(girar(leer<std::uint32_t>(p), f.bigEndian));
    if (bytes == 8) return static_cast<float>(std::bit_cast<double>(girar(leer<std::uint64_t>(p), f.bigEndian)));
    return 0;
  }
  switch (bytes) {
    case 1:
      // Eight-bit samples are unsigned around 128: 0 gives -1, 128 gives 0 and 255 gives about
      // 0.992.
      return static_cast<float>(static_cast<int>(p[0]) - 128) / 128.0F;
    case 2:
      return static_cast<float>(static_cast<std::int16_t>(girar(leer<std::uint16_t>(p), f.bigEndian))) / 32768.0F;
    case 3: {
      // The three bytes in the top of a 32-bit word, most significant first.
      const std::uint32_t alto = f.bigEndian ? p[0] : p[2];
      const std::uint32_t medio = p[1];
      const std::uint32_t bajo = f.bigEndian ? p[2] : p[0];
      // Filling from the top puts the sample's sign in bit 31, so no separate sign extension is
      // needed. Little-endian bytes 00 00 C0 become 0xC0000000, which reads as -0.5.
      const auto palabra = static_cast<std::int32_t>((alto << 24) | (medio << 16) | (bajo << 8));
      return static_cast<float>(static_cast<double>(palabra) / 2147483648.0);
    }
    case 4: {
      auto palabra = girar(leer<std::uint32_t>(p), f.bigEndian);
      // Here the 24 bits sit in the low part of the word; the shift drops the padding byte and
      // brings the sign to the top, so 0x00400000 becomes 0x40000000, or 0.5.
      if (f.bitsPorCanal == 24 && !f.alineadoAlto) palabra <<= 8;
      return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(palabra)) / 2147483648.0);
    }
    default:
      return 0;
  }
}

bool esFloatNativo(const FormatoPCM& f, int bytes) {
  return f.flotante && bytes == 4 && f.bigEndian == (std::endian::native == std::endian::big);
}

}  // namespace

ConvertidorAudioCaptura::ConvertidorAudioCaptura() = default;
ConvertidorAudioCaptura::~ConvertidorAudioCaptura() = default;

bool ConvertidorAudioCaptura::extraerEn(std::span<const BufferPCM> lista, const FormatoPCM& f, std::int64_t marcos,
                                        std::vector<std::vector<float>>& destino) {
  if (!f.lineal || f.canales <= 0 || f.bitsPorCanal <= 0 || marcos <= 0) return false;
  // A frame covers one channel when planar and all of them when interleaved: 4 bytes per frame
  // over two channels is 2 bytes per sample.
  const int bytes = f.noIntercalado ? f.bytesPorMarco : f.bytesPorMarco / f.canales;
  if (bytes <= 0) return false;
  const auto n = static_cast<std::size_t>(marcos);
  destino.resize(static_cast<std::size_t>(f.canales));
  // Zeroing first means that a null, short or absent buffer leaves silence in its channels instead
  // of samples from the previous call.
  for (auto& c : destino) c.assign(n, 0.0F);
  const auto b = static_cast<std::size_t>(bytes);

  if (f.noIntercalado) {
    for (std::size_t i = 0; i < lista.size() && i < destino.size(); ++i) {
      if (!lista[i].datos) continue;
      const auto cuantas = std::min(n, lista[i].bytes / b);
      const auto* p = static_cast<const unsigned char*>(lista[i].datos);
      if (esFloatNativo(f, bytes)) {
        std::memcpy(destino[i].data(), p, cuantas * sizeof(float));
      } else {
        for (std::size_t k = 0; k < cuantas; ++k) destino[i][k] = decodificar(p + k * b, bytes, f);
      }
    }
    return true;
  }

  std::size_t primerCanal = 0;
  for (const auto& buffer : lista) {
    const auto c = static_cast<std::size_t>(std::max(buffer.canales, 1));
    const std::size_t canalInicial = primerCanal;
    // Advanced before the null check so that an empty buffer still occupies its channels: with two
    // stereo buffers and the first null, the second still lands in channels 3 and 4.
    primerCanal += c;
    if (!buffer.datos) continue;
    const std::size_t tamMarco = c * b;
    const auto cuantos = std::min(n, buffer.bytes / tamMarco);
    const auto* p = static_cast<const unsigned char*>(buffer.datos);
    for (std::size_t k = 0; k < cuantos; ++k) {
      for (std::size_t i = 0; i < c && canalInicial + i < destino.size(); ++i)
        destino[canalInicial + i][k] = decodificar(p + k * tamMarco + i * b, bytes, f);
    }
  }
  return true;
}

std::vector<std::vector<float>> ConvertidorAudioCaptura::extraerFloat(std::span<const BufferPCM> lista,
                                                                      const FormatoPCM& formato, std::int64_t marcos) {
  std::vector<std::vector<float>> canales;
  if (!extraerEn(lista, formato, marcos, canales)) return {};
  return canales;
}

std::optional<BloqueAudio> ConvertidorAudioCaptura::procesar(std::span<const BufferPCM> lista,
                                                             const FormatoPCM& formato, std::int64_t marcos,
                                                             double tiempo) {
  if (marcos <= 0 || !(formato.frecuencia > 0)) return std::nullopt;
  if (!extraerEn(lista, formato, marcos, extraidos_) || extraidos_.empty()) return std::nullopt;
  // These pointers lead into extraidos_ and hold only until the next extraction resizes it, so
  // they are rebuilt for each block.
  punteros_.clear();
  for (const auto& c : extraidos_) punteros_.push_back(c.data());
  return mezclarYRemuestrear(punteros_, marcos, formato.frecuencia, tiempo);
}

std::optional<BloqueAudio> ConvertidorAudioCaptura::procesar(std::span<const float* const> canales,
                                                             std::int64_t marcos, double frecuencia, double tiempo) {
  return mezclarYRemuestrear(canales, marcos, frecuencia, tiempo);
}

std::optional<BloqueAudio> ConvertidorAudioCaptura::mezclarYRemuestrear(std::span<const float* const> canales,
                                                                        std::int64_t marcos, double frecuencia,
                                                                        double tiempo) {
  // Besides refusing unusable input, this guarantees mezclar at least one channel, which its clamp
  // to 1..n relies on. The negated comparison also turns away a NaN rate.
  if (marcos <= 0 || canales.empty() || !(frecuencia > 0)) return std::nullopt;
  // The resampler counts frames in 32 bits.
  if (marcos > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  mezclar(canales, static_cast<std::size_t>(marcos));
  return remuestrear(static_cast<std::size_t>(marcos), frecuencia, tiempo);
}

void ConvertidorAudioCaptura::mezclar(std::span<const float* const> canales, std::size_t marcos) {
  const int n = static_cast<int>(canales.size());
  l_.resize(marcos);
  r_.resize(marcos);
  const auto copiar = [&](std::vector<float>& destino, int canal1) {
    std::copy_n(canales[static_cast<std::size_t>(canal1 - 1)], marcos, destino.begin());
  };
  // The mean of channels desde, desde + paso, … (1-based).
  const auto media = [&](std::vector<float>& destino, int desde, int paso) {
    std::fill(destino.begin(), destino.end(), 0.0F);
    int cuantos = 0;
    for (int c = desde; c <= n; c += paso, ++cuantos) {
      const float* x = canales[static_cast<std::size_t>(c - 1)];
      for (std::size_t k = 0; k < marcos; ++k) destino[k] += x[k];
    }
    const float escala = 1.0F / static_cast<float>(std::max(cuantos, 1));
    for (auto& v : destino) v *= escala;
  };
  const auto limitar = [&](int k) { return std::clamp(k, 1, n); };
  const auto automatico = [&] {
    copiar(l_, 1);
    copiar(r_, n >= 2 ? 2 : 1);
  };
  switch (modo.caso()) {
    case ModoCanalesCaptura::Caso::canal:
      copiar(l_, limitar(modo.numero()));
      r_ = l_;
      break;
    case ModoCanalesCaptura::Caso::par: {
      const int k = limitar(modo.numero());
      copiar(l_, k);
      // A pair that starts at the last channel has no partner, so that channel goes to both sides.
      copiar(r_, std::min(k + 1, n));
      break;
    }
    case ModoCanalesCaptura::Caso::automatico:
      automatico();
      break;
    case ModoCanalesCaptura::Caso::mono:
      media(l_, 1, 1);
      r_ = l_;
      break;
    case ModoCanalesCaptura::Caso::mezcla:
      // With one channel the even-numbered mean would be silent, so up to two channels are copied
      // directly. With five, left is the mean of 1, 3 and 5 and right the mean of 2 and 4.
      if (n <= 2) {
        automatico();
      } else {
        media(l_, 1, 2);
        media(r_, 2, 2);
      }
      break;
  }
}

std::optional<BloqueAudio> ConvertidorAudioCaptura::remuestrear(std::size_t marcos, double frecuencia, double tiempo) {
  // The output clock runs on from the samples delivered, ignoring small timestamp jitter, as long
  // as the input arrives near its expected time and the two clocks have not drifted too far apart.
  // Otherwise the block's own time is adopted.
  if (tiempoEntradaEsperado_ && tiempoSalida_ &&
      std::abs(tiempo - *tiempoEntradaEsperado_) <= toleranciaResincronia &&
      std::abs(*tiempoSalida_ - tiempo) <= desvioMaximo) {
    desfaseActual = *tiempoSalida_ - tiempo;
  } else {
    // The first block, or the first after reiniciar, has no output time yet and so is not counted
    // as a resynchronisation. The resampler is reset because its history belongs to audio before
    // the jump.
    if (tiempoSalida_) ++resincronias_;
    if (conversor_) conversor_->reiniciar();
    tiempoSalida_ = tiempo;
    desfaseActual = 0;
  }
  const double f = frecuencia * std::max(velocidad, 0.01);
  const double len = static_cast<double>(marcos);
  tiempoEntradaEsperado_ = tiempo + len / f;
  ultimaFrecuenciaReal_ = f;

  // Close enough to the mixer's rate to skip resampling. The clock advances by the nominal rate,
  // 0.01 s for 480 samples, and any difference from the input's pace shows up in desfaseActual on
  // later blocks.
  if (std::abs(f - frecuenciaAudio) < 0.5) {
    BloqueAudio bloque{l_, r_, *tiempoSalida_};
    *tiempoSalida_ += len / frecuenciaAudio;
    return bloque;
  }

  if (!conversor_ || std::abs(frecuenciaConversor_ - f) > 0.01) {
    // The resampler takes whole rates; the fraction is below what the
    // mixer channel's drift correction absorbs anyway.
    const double redondeada = std::round(f);
    // Checked before the cast, since converting a double outside int's range is undefined.
    if (!(redondeada >= 1 && redondeada <= std::numeric_limits<int>::max())) return std::nullopt;
    conversor_ = plataforma::RemuestreadorAudio::crear(static_cast<int>(redondeada), static_cast<int>(frecuenciaAudio));
    frecuenciaConversor_ = f;
    if (!conversor_) return std::nullopt;
  }
  // Room for the computed length plus a margin, or the resampler's own maximum if larger: 441
  // frames at 44100 Hz need 480, so at least 544 are reserved.
  const auto capacidad = std::max<std::int64_t>(
      static_cast<std::int64_t>(std::ceil(len * frecuenciaAudio / f)) + 64,
      conversor_->salidaMaxima(static_cast<std::int64_t>(marcos)));
  BloqueAudio bloque{std::vector<float>(static_cast<std::size_t>(capacidad)),
                     std::vector<float>(static_cast<std::size_t>(capacidad)), *tiempoSalida_};
  const auto hechas = conversor_->convertir(l_.data(), r_.data(), static_cast<std::int64_t>(marcos), bloque.l.data(),
                                            bloque.r.data(), capacidad);
  // When nothing comes out the output time stays put, so the next block continues without a gap;
  // otherwise it advances by the samples really produced, not by the estimate.
  if (hechas <= 0) return std::nullopt;
  bloque.l.resize(static_cast<std::size_t>(hechas));
  bloque.r.resize(static_cast<std::size_t>(hechas));
  *tiempoSalida_ += static_cast<double>(hechas) / frecuenciaAudio;
  return bloque;
}

// Call between unrelated stretches of audio: with both times forgotten, the next block starts at
// its own timestamp. The resampler object is kept and only its history cleared.
void ConvertidorAudioCaptura::reiniciar() {
  if (conversor_) conversor_->reiniciar();
  tiempoSalida_.reset();
  tiempoEntradaEsperado_.reset();
}

}  // namespace travia
