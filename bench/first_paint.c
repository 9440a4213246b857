// The two halves of first_paint.sh.
//   first_paint bare <title> <#rrggbb>
//     opens one window holding one WebKitWebView on a bare page of that background colour with a
//     heading, the least any web view window can show;
//   first_paint watch <title> <#rrggbb> <time-out s> [--frame <#rrggbb>] <program> [arguments]
//     starts the program and prints the milliseconds until its window named <title> shows the
//     background colour and at least one pixel of another colour (the page's first paint), and
//     then those until the window was mapped; then ends the program. Prints "timeout" when it
//     never paints. With --frame it waits on after the first paint until the left edge of the
//     window, halfway down, shows that colour (the application's sidebar) and prints those
//     milliseconds third ("-" when it never does).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

static int bare(const char* title, const char* colour) {
  gtk_init(NULL, NULL);
  GdkRGBA rgba;
  if (!gdk_rgba_parse(&rgba, colour)) return 2;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  // The same start as the application's window: the colour before anything loads.
  GtkCssProvider* css = gtk_css_provider_new();
  char rule[128];
  snprintf(rule, sizeof rule, "window { background-color: %s; }", colour);
  gtk_css_provider_load_from_data(css, rule, -1, NULL);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  webkit_web_view_set_background_color(view, &rgba);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  char page[512];
  snprintf(page, sizeof page,
           "<!doctype html><html style=\"background:%s\"><body style=\"margin:0\">"
           "<h1 style=\"margin:24px;font:600 24px sans-serif\">%s</h1></body></html>",
           colour, title);
  webkit_web_view_load_html(view, page, "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The viewable window named `title` under `w`, or 0.
static Window find(Display* d, Window w, const char* title) {
  char* name = NULL;
  if (XFetchName(d, w, &name) && name) {
    int same = strcmp(name, title) == 0;
    XFree(name);
    XWindowAttributes a;
    if (same && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
  }
  Window root, parent, *children = NULL;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) found = find(d, children[i], title);
    if (children) XFree(children);
  }
  return found;
}

static int ignore_errors(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;  // a window may go away between listing and reading it
}

// 1 when the window shows the background (its bottom-right corner) and something else.
static int painted(Display* d, Window w, unsigned long background) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.width < 16 || a.height < 16) return 0;
  XImage* image = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!image) return 0;
  int result = 0;
  if ((XGetPixel(image, a.width - 4, a.height - 4) & 0xffffff) == background) {
    for (int y = 0; y < a.height && !result; y += 2)
      for (int x = 0; x < a.width && !result; x += 2)
        result = (XGetPixel(image, x, y) & 0xffffff) != background;
  }
  XDestroyImage(image);
  return result;
}

// The pixel at the left edge halfway down, or -1.
static long left_edge(Display* d, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.width < 16 || a.height < 16) return -1;
  XImage* image = XGetImage(d, w, 4, a.height / 2, 1, 1, AllPlanes, ZPixmap);
  if (!image) return -1;
  long pixel = (long)(XGetPixel(image, 0, 0) & 0xffffff);
  XDestroyImage(image);
  return pixel;
}

static int watch(const char* title, const char* colour, double timeout_s, const char* frame,
                 char** program) {
  Display* d = XOpenDisplay(NULL);
  if (!d) return 2;
  XSetErrorHandler(ignore_errors);
  unsigned long background = strtoul(colour + (colour[0] == '#'), NULL, 16);
  // The window of the run before may still be on the display a moment after its process ended;
  // counting it would time the wrong window.
  for (int i = 0; i < 2500 && find(d, DefaultRootWindow(d), title); ++i) usleep(4000);
  double start = now_ms();
  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    execvp(program[0], program);
    _exit(127);
  }
  setpgid(child, child);
  double elapsed = -1, mapped = -1;
  Window w = 0;
  while (now_ms() - start < timeout_s * 1e3) {
    if (!w && (w = find(d, DefaultRootWindow(d), title))) mapped = now_ms() - start;
    if (w && painted(d, w, background)) {
      elapsed = now_ms() - start;
      break;
    }
    if (waitpid(child, NULL, WNOHANG) == child) {
      child = 0;
      break;
    }
    usleep(4000);
  }
  double framed = -1;
  if (elapsed >= 0 && frame && child > 0) {
    long want = (long)strtoul(frame + (frame[0] == '#'), NULL, 16);
    while (now_ms() - start < timeout_s * 1e3) {
      if (left_edge(d, w) == want) {
        framed = now_ms() - start;
        break;
      }
      usleep(4000);
    }
  }
  if (elapsed >= 0 && frame && framed >= 0)
    printf("%.0f %.0f %.0f\n", elapsed, mapped, framed);
  else if (elapsed >= 0 && frame)
    printf("%.0f %.0f -\n", elapsed, mapped);
  else if (elapsed >= 0)
    printf("%.0f %.0f\n", elapsed, mapped);
  else
    printf("timeout\n");
  fflush(stdout);
  if (child > 0) {
    kill(-child, SIGTERM);
    waitpid(child, NULL, 0);
  }
  XCloseDisplay(d);
  return elapsed >= 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "bare") == 0) return bare(argv[2], argv[3]);
  if (argc >= 8 && strcmp(argv[1], "watch") == 0 && strcmp(argv[5], "--frame") == 0)
    return watch(argv[2], argv[3], atof(argv[4]), argv[6], argv + 7);
  if (argc >= 6 && strcmp(argv[1], "watch") == 0)
    return watch(argv[2], argv[3], atof(argv[4]), NULL, argv + 5);
  fprintf(stderr,
          "usage: %s bare <title> <#rrggbb> | watch <title> <#rrggbb> <s> [--frame <#rrggbb>] "
          "<program>...\n",
          argv[0]);
  return 2;
}
