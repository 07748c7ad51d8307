"""Running the self-test's show (TRAVIA_PRUEBA) headless and reading what it
left behind: a clip that carries a steady tone and, every second, a white
flash with a 1 kHz beep; the show on air with both canvases recorded; and,
from a recording, its silent one-second windows and the offset between each
flash and its beep. The listeners and the keyring the show needs come from
medicion.py.

Needs ffmpeg/ffprobe and the self-test's listeners on ports 19350-19352.
"""
import array
import bisect
import glob
import json
import os
import re
import statistics
import subprocess
import time

FPS = 30
RATE = 8000  # the analysis rate of the sound: a millisecond is 8 samples
DESTELLO = 0.1  # seconds of flash and beep at the start of each second


def clip_destellos(ruta, ancho=1920, alto=1080, segundos=10):
    """A looping clip: moving test picture with a white flash, and a steady 440 Hz
    tone with a 1 kHz beep, both for DESTELLO seconds at the start of every second."""
    video = (f"testsrc2=size={ancho}x{alto}:rate={FPS},"
             f"drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='lt(mod(t\\,1)\\,{DESTELLO})'")
    sonido = (f"aevalsrc='0.2*sin(2*PI*440*t)+0.4*sin(2*PI*1000*t)*lt(mod(t,1),{DESTELLO})'"
              ":s=48000:c=stereo")
    subprocess.run(["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", video,
                    "-f", "lavfi", "-i", sonido, "-t", str(segundos), "-c:v", "libx264", "-preset", "veryfast",
                    "-pix_fmt", "yuv420p", "-g", "60", "-c:a", "aac", "-b:a", "160k", "-y", ruta], check=True)


def show(travia, carpeta, clip, segundos, al_salir_al_aire=None, perfil_video=None):
    """Runs the self-test's show for `segundos` on air and returns (report lines,
    recordings by canvas, monotonic time it went on air). `al_salir_al_aire` is
    called once the show is on air."""
    datos = os.path.join(carpeta, "datos")
    salida = os.path.join(carpeta, "salida")
    os.makedirs(datos, exist_ok=True)
    os.makedirs(salida, exist_ok=True)
    if perfil_video:
        with open(os.path.join(datos, "perfil.json"), "w") as f:
            json.dump({"video": perfil_video}, f)
    entorno = dict(os.environ, TRAVIA_PRUEBA="1", TRAVIA_PRUEBA_SALIDA=salida, TRAVIA_VIDEO=clip,
                   TRAVIA_SEGUNDOS=str(segundos), TRAVIA_DATOS=datos, QT_QPA_PLATFORM="offscreen")
    p = subprocess.Popen([travia], env=entorno, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=open(os.path.join(carpeta, "travia.log"), "w"), text=True)
    lineas, al_aire = [], None
    for linea in p.stdout:
        linea = linea.rstrip("\n")
        lineas.append(linea)
        if linea.startswith("Transmitiendo:") and al_aire is None:
            al_aire = time.monotonic()
            if al_salir_al_aire:
                al_salir_al_aire()
    p.wait(timeout=segundos + 120)
    grabaciones = {}
    for g in glob.glob(os.path.join(salida, "grabaciones", "*")):
        grabaciones["vertical" if "vertical" in os.path.basename(g) else "horizontal"] = g
    return lineas, grabaciones, al_aire


def sonido(ruta, filtro=None):
    """The recording's sound, mono at RATE Hz as 16-bit samples, and the time of its first sample."""
    inicio = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                             "stream=start_time", "-of", "csv=p=0", ruta], capture_output=True, text=True).stdout
    filtros = ",".join(f for f in (filtro, "aresample=%d" % RATE) if f)
    crudo = subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-i", ruta, "-map", "0:a:0", "-af", filtros,
                            "-ac", "1", "-f", "s16le", "-"], capture_output=True, check=True).stdout
    muestras = array.array("h")
    muestras.frombytes(crudo)
    try:
        t0 = float(inicio.strip().splitlines()[0])
    except (ValueError, IndexError):
        t0 = 0.0
    return muestras, t0


def ventanas_mudas(muestras, t0, umbral=33):
    """Start times of the one-second windows whose peak stays below `umbral`
    (-60 dBFS): a steady tone is always above it."""
    mudas = []
    for i in range(0, len(muestras) - RATE + 1, RATE):
        trozo = muestras[i:i + RATE]
        if max(max(trozo), -min(trozo)) < umbral:
            mudas.append(t0 + i / RATE)
    return mudas


def tramo_mudo_mas_largo(muestras, umbral=33):
    """The longest run of samples below `umbral`, in seconds (at millisecond grain)."""
    paso = RATE // 1000
    largo = mejor = 0
    for i in range(0, len(muestras) - paso + 1, paso):
        trozo = muestras[i:i + paso]
        if max(max(trozo), -min(trozo)) < umbral:
            largo += 1
            mejor = max(mejor, largo)
        else:
            largo = 0
    return mejor / 1000


def pitidos(ruta):
    """Onsets (seconds) of the 1 kHz beeps: the steady 440 Hz tone is filtered
    out, and a beep starts where the millisecond envelope first passes half its
    level after at least half a second below it."""
    banda = "bandpass=f=1000:width_type=h:w=150,bandpass=f=1000:width_type=h:w=150"
    muestras, t0 = sonido(ruta, banda)
    paso = RATE // 1000
    envolvente = [max(max(muestras[i:i + paso]), -min(muestras[i:i + paso]))
                  for i in range(0, len(muestras) - paso + 1, paso)]
    if not envolvente:
        return []
    nivel = sorted(envolvente)[int(len(envolvente) * 0.99)] / 2
    inicios, ultimo = [], -10**9
    for ms, v in enumerate(envolvente):
        if v >= nivel:
            if ms - ultimo > 500:
                inicios.append(t0 + ms / 1000)
            ultimo = ms
    return inicios


def destellos(ruta, recorte=None):
    """Onsets of the white flashes: frames whose mean brightness passes halfway
    between the picture's usual level and white, after at least half a second
    without. `recorte` (w:h:x:y) limits the measure to where the clip is.
    Returns (time, whole) pairs: `whole` when the frame before the onset lies
    one frame period earlier, so no dropped or skipped frame moved the onset."""
    filtro = f"crop={recorte}," if recorte else ""
    r = subprocess.run(["ffprobe", "-v", "error", "-f", "lavfi", "-i",
                        f"movie={ruta},{filtro}scale=64:-2,signalstats", "-show_entries",
                        "frame=pts_time:frame_tags=lavfi.signalstats.YAVG", "-of", "csv=p=0"],
                       capture_output=True, text=True)
    cuadros = []
    for linea in r.stdout.split():
        partes = linea.split(",")
        try:
            cuadros.append((float(partes[0]), float(partes[1])))
        except (ValueError, IndexError):
            continue
    if not cuadros:
        return []
    brillos = sorted(b for _, b in cuadros)
    nivel = (brillos[len(brillos) // 2] + brillos[-1]) / 2
    inicios, ultimo, anterior = [], -10.0, None
    for t, b in cuadros:
        if b >= nivel:
            if t - ultimo > 0.5:
                inicios.append((t, anterior is not None and t - anterior < 1.5 / FPS))
            ultimo = t
        anterior = t
    return inicios


def desfases(flashes, beeps, enteros=True):
    """(flash time, picture time − sound time) for each flash with a beep within
    half a second: positive when the sound comes before the picture. With
    `enteros`, only the flashes no lost frame moved."""
    pares = []
    for f, entero in flashes:
        if enteros and not entero:
            continue
        i = bisect.bisect_left(beeps, f)
        cerca = [b for b in beeps[max(0, i - 1):i + 1] if abs(b - f) < 0.5]
        if cerca:
            b = min(cerca, key=lambda x: abs(x - f))
            pares.append((f, f - b))
    return pares


def resumen_desfases(pares, desde, hasta):
    """Median and worst (largest in size) offset, in ms, of the pairs whose flash falls in [desde, hasta)."""
    valores = [d * 1000 for f, d in pares if desde <= f < hasta]
    if not valores:
        return None
    return statistics.median(valores), max(valores, key=abs), len(valores)


def numeros(lineas, prefijo, patron):
    """Every match of `patron` in the report lines that start with `prefijo`."""
    return [m for l in lineas if l.startswith(prefijo) for m in re.findall(patron, l)]
