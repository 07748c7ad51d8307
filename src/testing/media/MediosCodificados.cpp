/*
 * Encodes generated sources with ffmpeg, reads the packets back through libavformat, and examines
 * finished files with ffprobe and ffmpeg. The command-line work goes through one runner that
 * returns standard output, and the parsers below depend on the text or raw samples printed there.
 * Encoded files are cached under a name derived from their source, so a source is encoded again
 * only when its file is absent. Temporary folders are registered as they are made and deleted when
 * the process ends.
 */
#include "testing/media/MediosCodificados.h"

#include "testing/ProcesoHijo.h"
#include "testing/RecursosPrueba.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace travia::pruebas {

namespace fs = std::filesystem;

// Throws when the process runner returns an error, but a nonzero exit code is not an exception: it
// reaches the caller only through estado, and goes unnoticed when estado is null.
std::string ejecutar(std::vector<std::string> argumentos, int* estado, std::chrono::seconds plazo) {
  pruebas::OpcionesProceso o;
  o.argumentos = std::move(argumentos);
  auto r = pruebas::ejecutarProceso(std::move(o), plazo);
  if (!r) throw std::runtime_error(r.error());
  if (estado) *estado = r->codigo;
  return std::move(r->salida);
}

MaterialLeido leerMaterialTalCual(const fs::path& archivo) {
  AVFormatContext* ctx = nullptr;
  // On failure libavformat frees the context itself and leaves the pointer null, so there is
  // nothing to close before throwing.
  if (avformat_open_input(&ctx, archivo.c_str(), nullptr, nullptr) < 0)
    throw std::runtime_error("no se puede abrir " + archivo.string());
  avformat_find_stream_info(ctx, nullptr);
  // A missing stream gives a negative index. Packet indices start at 0, so the comparison in the
  // read loop then never matches it.
  int iv = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  int ia = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  MaterialLeido r;
  r.video.fps = 0;  // all zero when there is no video stream
  if (iv >= 0) {
    auto* par = ctx->streams[iv]->codecpar;
    r.video.ancho = par->width;
    r.video.alto = par->height;
    AVRational fr = ctx->streams[iv]->avg_frame_rate;
    // Rounded to a whole rate: 30000/1001 is 29.97 and becomes 30. A zero denominator means the
    // average is unknown, and 30 is assumed.
    r.video.fps = fr.den ? static_cast<int>(std::lround(av_q2d(fr))) : 30;
    r.bitrateVideoKbps = static_cast<int>(par->bit_rate / 1000);
    r.video.avcC.assign(par->extradata, par->extradata + par->extradata_size);
  }
  if (ia >= 0) {
    auto* par = ctx->streams[ia]->codecpar;
    r.audio.frecuencia = par->sample_rate;
    r.audio.canales = par->ch_layout.nb_channels;
    // Integer division drops the part below a kilobit: 128500 becomes 128000.
    r.audio.bitrate = static_cast<int>(par->bit_rate / 1000) * 1000;
    r.audio.asc.assign(par->extradata, par->extradata + par->extradata_size);
  }
  AVPacket* p = av_packet_alloc();
  while (av_read_frame(ctx, p) >= 0) {
    if (p->stream_index == iv || p->stream_index == ia) {
      const double base = av_q2d(ctx->streams[p->stream_index]->time_base);
      UnidadLeida q;
      q.video = p->stream_index == iv;
      // The bytes are copied because av_packet_unref below releases the packet's data before the
      // next read.
      q.datos.assign(p->data, p->data + p->size);
      // Times are counted in the stream's time base and converted to seconds: 512 ticks of 1/15360
      // are 1/30 s.
      q.dts = static_cast<double>(p->dts == AV_NOPTS_VALUE ? p->pts : p->dts) * base;
      q.pts = static_cast<double>(p->pts == AV_NOPTS_VALUE ? p->dts : p->pts) * base;
      // Each audio packet counts as a key unit; for video the container's flag decides.
      q.clave = !q.video || (p->flags & AV_PKT_FLAG_KEY);
      r.unidades.push_back(std::move(q));
    }
    av_packet_unref(p);
  }
  av_packet_free(&p);
  avformat_close_input(&ctx);
  return r;
}

MaterialLeido leerMaterial(const fs::path& archivo) {
  MaterialLeido r = leerMaterialTalCual(archivo);
  // An AAC packet holds 1024 samples, about 21.3 ms at 48000 Hz. A packet at -21.3 ms ends at the
  // origin and is dropped, while one at -10 ms still sounds past it and stays. The 1e-9 absorbs
  // floating-point error in that comparison.
  const double duracionAudio = r.audio.frecuencia > 0 ? 1024.0 / r.audio.frecuencia : 0;
  std::erase_if(r.unidades, [&](UnidadLeida& q) {
    if (q.video) return false;
    q.dts = q.pts;
    // Like the session: nothing that ends at or before the origin.
    return q.pts + duracionAudio <= 1e-9;
  });
  return r;
}

fs::path archivoCodificado(const OrigenPrueba& o) {
  // Every field of the source is in the key, so a new field that affects the encoding has to be
  // added here. The ffmpeg options below are not in it: after changing them, files already cached
  // stay in use until they are deleted.
  std::string clave = fmt::format("{}|{}|{}|{}|{}", o.video, o.audio, o.segundos, o.gop, o.fotogramasB);
  fs::path cache = carpetaBuild() / "prueba-grabacion";
  fs::create_directories(cache);
  fs::path archivo = cache / fmt::format("{:016x}.mp4", std::hash<std::string>{}(clave));
  if (!fs::exists(archivo)) {
    // Written aside and renamed, so test processes running side by side
    // never read a half-written file.
    fs::path temporal = cache / fmt::format("{}.{}.mp4", archivo.stem().string(), ::getpid());
    // Equal -g and -keyint_min with scene-cut detection off put key frames at exact intervals: a
    // gop of 30 at 30 frames per second gives one each second.
    std::vector<std::string> orden{"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", o.video,
                                   "-f", "lavfi", "-i", o.audio, "-t", fmt::format("{}", o.segundos),
                                   "-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset", "ultrafast",
                                   "-g", std::to_string(o.gop), "-keyint_min", std::to_string(o.gop),
                                   "-sc_threshold", "0", "-bf", std::to_string(o.fotogramasB), "-pix_fmt",
                                   "yuv420p", "-c:a", "aac", "-b:a", "128k", "-ac", "2", "-ar", "48000",
                                   temporal.string()};
    int estado = 0;
    ejecutar(orden, &estado, std::chrono::seconds(120));
    // Checked before the rename, so a failed encoding never takes the cached name and is tried
    // again next time.
    if (estado != 0) throw std::runtime_error("ffmpeg no pudo codificar " + o.video);
    fs::rename(temporal, archivo);
  }
  return archivo;
}

MaterialLeido materialCodificado(const OrigenPrueba& origen) { return leerMaterial(archivoCodificado(origen)); }

Sondeo sondear(const fs::path& archivo) {
  int estado = 0;
  std::string json = ejecutar({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                               "stream=codec_type,codec_name,profile,width,height,r_frame_rate,sample_rate,"
                               "channels,nb_read_frames,start_time,duration",
                               "-of", "json", archivo.string()},
                              &estado);
  Sondeo s;
  if (estado != 0) return s;
  // With exceptions turned off, bad JSON gives a discarded value; like a failed ffprobe, it
  // returns a result whose abre is false.
  auto doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded()) return s;
  s.abre = true;
  // ffprobe prints some numbers as JSON strings, such as a sample rate of "48000", and others as
  // plain numbers, so both forms are accepted. An absent key gives the default.
  auto numero = [](const nlohmann::json& j, const char* k, double defecto) {
    if (!j.contains(k)) return defecto;
    if (j[k].is_number()) return j[k].get<double>();
    return std::stod(j[k].get<std::string>());
  };
  for (const auto& st : doc.value("streams", nlohmann::json::array())) {
    // The type is chosen at the end of the loop: whatever is not video goes to audio, and a later
    // stream of the same type replaces an earlier one.
    FlujoSondeado f;
    f.codec = st.value("codec_name", "");
    f.perfil = st.value("profile", "");
    f.ancho = st.value("width", 0);
    f.alto = st.value("height", 0);
    f.ritmo = st.value("r_frame_rate", "");
    f.frecuencia = static_cast<int>(numero(st, "sample_rate", 0));
    f.canales = st.value("channels", 0);
    f.fotogramasLeidos = static_cast<long>(numero(st, "nb_read_frames", -1));
    f.inicio = numero(st, "start_time", -1);
    f.duracion = numero(st, "duration", -1);
    (st.value("codec_type", "") == "video" ? s.video : s.audio) = f;
  }
  return s;
}

std::vector<float> audioDecodificado(const fs::path& archivo, int frecuencia) {
  // Times as stored (-copyts); aresample pads a late start with silence and
  // cuts warm-up samples before zero, so sample 0 is time 0.
  std::string crudo = ejecutar({"ffmpeg", "-nostdin", "-v", "error", "-copyts", "-i", archivo.string(), "-map",
                                "0:a", "-ac", "1", "-ar", std::to_string(frecuencia), "-af",
                                "aresample=async=1:first_pts=0", "-f", "f32le", "-"});
  // Whole samples only: 10 bytes would give 2 floats and drop the last 2 bytes. The copy also
  // avoids reading floats from storage typed as characters.
  std::vector<float> muestras(crudo.size() / sizeof(float));
  std::memcpy(muestras.data(), crudo.data(), muestras.size() * sizeof(float));
  return muestras;
}

std::vector<FotogramaLuma> lumaDeFotogramas(const fs::path& archivo) {
  // The filter's file=- sends its report to standard output, the only stream ejecutar returns.
  std::string texto = ejecutar({"ffmpeg", "-nostdin", "-v", "error", "-copyts", "-i", archivo.string(), "-map",
                                "0:v", "-vf", "signalstats,metadata=mode=print:key=lavfi.signalstats.YAVG:file=-",
                                "-f", "null", "-"});
  std::vector<FotogramaLuma> r;
  std::istringstream lineas(texto);
  std::string linea;
  while (std::getline(lineas, linea)) {
    if (auto p = linea.find("pts_time:"); p != std::string::npos) {
      // Each frame prints its time line before its statistics, so the time opens an entry with
      // luma 0 and the following YAVG line completes it. The offsets 9 and 5 are the lengths of
      // "pts_time:" and "YAVG=".
      r.push_back({std::stod(linea.substr(p + 9)), 0});
    } else if (auto q = linea.find("YAVG="); q != std::string::npos && !r.empty()) {
      r.back().luma = std::stod(linea.substr(q + 5));
    }
  }
  return r;
}

namespace {

// Folders made by this process, removed when it exits normally.
struct CarpetasTemporales {
  std::mutex cerrojo;
  std::vector<fs::path> rutas;
  ~CarpetasTemporales() {
    std::error_code ec;
    for (const auto& p : rutas) {
      // Folders from carpetaSoloLectura lack write permission, which would stop their contents
      // from being removed, so it is given back first. The error_code overloads keep file errors
      // from throwing out of a destructor.
      fs::permissions(p, fs::perms::owner_all, fs::perm_options::add, ec);
      fs::remove_all(p, ec);
    }
  }
};

}  // namespace

fs::path carpetaTemporal(const std::string& nombre) {
  static CarpetasTemporales carpetas;
  fs::path p = fs::path(::testing::TempDir()) / fmt::format("travia-{}-{}", nombre, ::getpid());
  // The path depends only on the name and the process, so asking twice for one name in a process
  // empties the folder handed out the first time.
  fs::remove_all(p);
  fs::create_directories(p);
  std::lock_guard b(carpetas.cerrojo);
  carpetas.rutas.push_back(p);
  return p;
}

std::string erroresDecodificacion(const fs::path& archivo) {
  int estado = 0;
  // The shell is there to join standard error, where ffmpeg reports, to the output ejecutar
  // captures. The path travels as $1 and not inside the command text, so spaces and quotes in it
  // need no escaping; the second "sh" fills $0.
  std::string salida = ejecutar(
      {"sh", "-c", "exec ffmpeg -nostdin -v error -i \"$1\" -map 0 -f null - 2>&1", "sh", archivo.string()}, &estado);
  if (estado != 0) salida += "(estado " + std::to_string(estado) + ")";
  return salida;
}

fs::path carpetaSoloLectura(const std::string& nombre) {
  // Returned before carpetaTemporal is called, so this folder is never registered for deletion at
  // exit.
  if (::geteuid() == 0) return "/sys";
  fs::path p = carpetaTemporal(nombre);
  // Replaces the whole mode: the owner can list and enter the folder, but not create anything in
  // it.
  fs::permissions(p, fs::perms::owner_read | fs::perms::owner_exec);
  return p;
}

}  // namespace travia::pruebas
