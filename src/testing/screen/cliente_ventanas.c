/* A small X client for the screen tests: makes windows with known titles,
 * owners, types, sizes and colours, and moves the pointer, on commands read
 * line by line from standard input. Every command is answered with one line
 * ("ok [window id]" or "error") once the server has handled it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <xcb/xcb.h>

/* Windows alive at one time; creating one more fails until another is destroyed. */
#define MAXIMO 64

static xcb_connection_t* c;
static xcb_screen_t* pantalla;
/* Runs parallel to ventanas: slot i holds the key and the id of one window. An id of 0 marks a
   free slot, whatever text its key still holds. Keys have at most 31 characters, which is why the
   scans use %31s. */
static char claves[MAXIMO][32];
static xcb_window_t ventanas[MAXIMO];

/* Creates the atom if the server does not know it yet. Each call is a round trip, and a failed
   request gives XCB_ATOM_NONE. */
static xcb_atom_t atomo(const char* nombre) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(nombre), nombre), NULL);
  xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
  free(r);
  return a;
}

/* The server handles one client's requests in order, so once the reply to this harmless question
   arrives, everything sent before it has been processed. */
static void sincronizar(void) {
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
}

/* Returns the slot, or -1. Creation does not check for repeated keys; with duplicates the lowest
   slot is the one found. */
static int buscar(const char* clave) {
  for (int i = 0; i < MAXIMO; ++i) {
    if (ventanas[i] != 0 && strcmp(claves[i], clave) == 0) return i;
  }
  return -1;
}

/* Keeps the UTF-8 _NET_WM_NAME and the older WM_NAME in step, since readers may look at either;
   "-" removes both. */
static void poner_titulo(xcb_window_t w, const char* titulo) {
  if (strcmp(titulo, "-") == 0) {
    xcb_delete_property(c, w, atomo("_NET_WM_NAME"));
    xcb_delete_property(c, w, XCB_ATOM_WM_NAME);
    return;
  }
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atomo("_NET_WM_NAME"), atomo("UTF8_STRING"), 8,
                      (uint32_t)strlen(titulo), titulo);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, (uint32_t)strlen(titulo),
                      titulo);
}

/* Changing the background pixel does not repaint by itself. The clear does, and a width and height
   of 0 extend it to the window's far edges. */
static void pintar(xcb_window_t w, uint32_t color) {
  xcb_change_window_attributes(c, w, XCB_CW_BACK_PIXEL, &color);
  xcb_clear_area(c, 0, w, 0, 0, 0, 0);
}

static int crear(char* resto) {
  char clave[32], tipo[32];
  int x, y, w, h, pid, n = 0;
  unsigned color;
  /* %n does not count as a conversion, so a full match is 8, and n becomes the offset of the
     title. In "v 10 20 300 200 normal 0 00ff00 Mi ventana" n is 32, and the title keeps its space. */
  if (sscanf(resto, "%31s %d %d %d %d %31s %d %x %n", clave, &x, &y, &w, &h, tipo, &pid, &color, &n) < 8) return -1;
  char* titulo = resto + n;
  titulo[strcspn(titulo, "\n")] = '\0';
  int libre = -1;
  for (int i = 0; i < MAXIMO && libre < 0; ++i) {
    if (ventanas[i] == 0) libre = i;
  }
  if (libre < 0) return -1;
  xcb_window_t v = xcb_generate_id(c);
  /* The values must follow the bit order of the mask: background pixel first, then
     override-redirect, which tells a window manager to leave the window alone. */
  uint32_t valores[2] = {color, strcmp(tipo, "override") == 0 ? 1u : 0u};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, v, pantalla->root, (int16_t)x, (int16_t)y, (uint16_t)w, (uint16_t)h, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, pantalla->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                    valores);
  /* Title, owner, class and type are all set before the window is mapped, so nobody sees it appear
     half described. */
  poner_titulo(v, titulo);
  if (pid >= 0) {
    uint32_t p = pid == 0 ? (uint32_t)getpid() : (uint32_t)pid;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, v, atomo("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &p);
  }
  /* WM_CLASS is two strings, instance and class, each ended by a NUL; sizeof counts the inner one
     and the last one. */
  static const char clase[] = "cliente_ventanas\0ClientePrueba";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, v, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof clase, clase);
  /* Stays NULL for a type that matches none of the four names, such as "override", "oculta" or
     "sin", and then no type property is written. */
  const char* nombre_tipo = NULL;
  if (strcmp(tipo, "dock") == 0) nombre_tipo = "_NET_WM_WINDOW_TYPE_DOCK";
  if (strcmp(tipo, "dialogo") == 0) nombre_tipo = "_NET_WM_WINDOW_TYPE_DIALOG";
  if (strcmp(tipo, "toolbar") == 0) nombre_tipo = "_NET_WM_WINDOW_TYPE_TOOLBAR";
  if (strcmp(tipo, "normal") == 0) nombre_tipo = "_NET_WM_WINDOW_TYPE_NORMAL";
  if (nombre_tipo != NULL) {
    xcb_atom_t t = atomo(nombre_tipo);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, v, atomo("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &t);
  }
  if (strcmp(tipo, "oculta") != 0) xcb_map_window(c, v);
  snprintf(claves[libre], sizeof claves[libre], "%s", clave);
  ventanas[libre] = v;
  return (int)libre;
}

int main(void) {
  int num = 0;
  /* NULL makes xcb take the display from DISPLAY, and num receives the screen number in that name. */
  c = xcb_connect(NULL, &num);
  if (xcb_connection_has_error(c)) return 2;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < num; ++i) xcb_screen_next(&it);
  pantalla = it.data;
  char linea[1024];
  /* End of input ends the loop just as "salir" does, so closing the pipe is enough to stop the
     client. */
  while (fgets(linea, sizeof linea, stdin) != NULL) {
    char orden[32], clave[32];
    int n = 0, a = 0, b = 0;
    unsigned color = 0;
    int ok = 1;
    unsigned long id = 0;
    /* A blank line is skipped and gets no answer. */
    if (sscanf(linea, "%31s %n", orden, &n) < 1) continue;
    char* resto = linea + n;
    if (strcmp(orden, "salir") == 0) break;
    if (strcmp(orden, "crear") == 0) {
      int i = crear(resto);
      ok = i >= 0;
      if (ok) id = ventanas[i];
    } else if (strcmp(orden, "fondo") == 0 && sscanf(resto, "%x", &color) == 1) {
      pintar(pantalla->root, color);
    } else if (strcmp(orden, "puntero") == 0 && sscanf(resto, "%d %d", &a, &b) == 2) {
      xcb_warp_pointer(c, XCB_NONE, pantalla->root, 0, 0, 0, 0, (int16_t)a, (int16_t)b);
    } else if (sscanf(resto, "%31s %n", clave, &n) >= 1 && buscar(clave) >= 0) {
      int i = buscar(clave);
      xcb_window_t v = ventanas[i];
      /* The second scan overwrote n, which now counts from resto. For "color v 00ff00", n is first
         6, leaving "v 00ff00", and then 2, leaving "00ff00". */
      char* arg = resto + n;
      if (strcmp(orden, "color") == 0 && sscanf(arg, "%x", &color) == 1) {
        pintar(v, color);
      } else if (strcmp(orden, "titulo") == 0) {
        arg[strcspn(arg, "\n")] = '\0';
        poner_titulo(v, arg);
      } else if (strcmp(orden, "mover") == 0 && sscanf(arg, "%d %d", &a, &b) == 2) {
        /* Negative positions survive the cast: the server reads the low 16 bits as signed, so -10
           arrives as -10. */
        uint32_t xy[2] = {(uint32_t)a, (uint32_t)b};
        xcb_configure_window(c, v, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, xy);
      } else if (strcmp(orden, "tamano") == 0 && sscanf(arg, "%d %d", &a, &b) == 2) {
        uint32_t wh[2] = {(uint32_t)a, (uint32_t)b};
        xcb_configure_window(c, v, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, wh);
      } else if (strcmp(orden, "subir") == 0) {
        uint32_t arriba = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c, v, XCB_CONFIG_WINDOW_STACK_MODE, &arriba);
      } else if (strcmp(orden, "ocultar") == 0) {
        xcb_unmap_window(c, v);
      } else if (strcmp(orden, "mostrar") == 0) {
        xcb_map_window(c, v);
      } else if (strcmp(orden, "destruir") == 0) {
        xcb_destroy_window(c, v);
        /* Frees the slot: the key is no longer found, and a later window may take its place. */
        ventanas[i] = 0;
      } else {
        ok = 0;
      }
    } else {
      ok = 0;
    }
    xcb_flush(c);
    /* The round trip comes before the answer, so a test that has read "ok" can look at the screen
       straight away. */
    sincronizar();
    if (ok) {
      /* id is set only by "crear"; the other commands answer "ok 0". */
      printf("ok %lu\n", id);
    } else {
      printf("error\n");
    }
    /* Standard output is block-buffered on a pipe, so without the flush the answer would stay here
       while the other side waits for it. */
    fflush(stdout);
  }
  xcb_disconnect(c);
  return 0;
}
