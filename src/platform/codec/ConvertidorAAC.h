#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

namespace travia::plataforma {

// PCM to AAC-LC: planar 32-bit float stereo in, raw access units of
// kMuestrasPorPaquete samples per channel out (no ADTS header).
// Thread: one thread at a time.
class ConvertidorAAC {
 public:
  static constexpr int kMuestrasPorPaquete = 1024;

  // Which step of construction failed.
  enum class Fallo { formatoPCM, formatoAAC, convertidor };

  enum class Recepcion { paquete, faltaEntrada, finDeFlujo, error };

  static std::expected<std::unique_ptr<ConvertidorAAC>, Fallo> crear(int frecuencia, int canales,
                                                                     std::int64_t bitrateBps);
  ~ConvertidorAAC();
  ConvertidorAAC(const ConvertidorAAC&) = delete;
  ConvertidorAAC& operator=(const ConvertidorAAC&) = delete;

  // The rate the encoder accepted, bits per second.
  std::int64_t bitrate() const;
  // Samples of priming output the encoder puts before the first input sample.
  int retardoMuestras() const;

  // Hands over one packet's worth of samples per channel (r is ignored for mono).
  // 0 or a negative library status.
  int enviar(const float* l, const float* r);
  // No more input: the encoder gives out what it still holds, then finDeFlujo.
  int terminarEntrada();
  // The next access unit into `datos` (reused, so no allocation once warm).
  Recepcion recibir(std::vector<std::uint8_t>& datos);

 private:
  struct Estado;
  explicit ConvertidorAAC(std::unique_ptr<Estado> estado);
  std::unique_ptr<Estado> estado_;
};

}  // namespace travia::plataforma
