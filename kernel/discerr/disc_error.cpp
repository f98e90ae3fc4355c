// disc_error.cpp -- the disc-error screen: the error map, the texts in five languages, the
// device-error callback, the movie layer's drive poll and the handler that holds the game.

#include "kernel/discerr/disc_error.h"

#include "kernel/proc/rv_services.h"
#include "platform/dvd.h"
#include "platform/os.h"
#include "platform/sdl/vi.h"

SERVICE_TABLE_DEFINE(disc_error_services, DISC_ERROR_SERVICES, kernel_discerr);
s32 (*async_error_handler)(s32 index, const char* text) = fs_error_handler;
volatile s32 in_error_handler;
s32 disc_error_occurred;

const disc_error_map_row error_map[DISC_ERROR_MAP_ROWS] = {
    {-1, 1},  {-2, 1},  {-3, 1},  {-4, 1},  {-5, 1},  {-6, 1},  {-7, 1},  {-8, 1},
    {-9, 1},  {-10, 1}, {-11, 1}, {-12, 1}, {-13, 1}, {-14, 1}, {-15, 1}, {-16, 1},
    {-17, 1}, {-18, 1}, {-19, 6}, {-20, 4}, {-21, 5}, {-22, 3}, {-23, 2}, {-24, 1},
    {-25, 1}, {-26, 1}, {-27, 1}, {-28, 1}, {-29, 1}, {-1, 1}};

// The fatal and generic messages share their texts but in English.
constexpr const char* kFatalSpanish =
    "Se ha producido un error. Apaga la consola\ny consulta el manual de instrucciones de\nla "
    "consola para m\xE1s informaci\xF3n.";
constexpr const char* kFatalGerman =
    "Ein Fehler ist aufgetreten. Schalten Sie\nden Strom aus und lesen Sie "
    "die\nBedienungsanleitung der Konsole\nf\xFCr weitere Informationen.";
constexpr const char* kFatalFrench =
    "Une erreur est survenue. Veuillez \xE9teindre\nla console et vous r\xE9"
    "f\xE9rer au manuel\nd'instructions de la console pour plus\nde renseignements.";
constexpr const char* kFatalItalian =
    "Si \xE8 verificato un errore. Spegni la console\ne consulta il libretto di istruzioni "
    "della\nconsole per ulteriori informazioni.";

// Row 0 (dirty or damaged disc) is kept with the texts though no case selects it.
const char* const disc_error_string_table[DISC_ERROR_TEXT_ROWS][DISC_ERROR_LANGUAGE_SLOTS] = {
    {"There's a problem with the disc you're using.\n\n       It may be dirty or damaged.",
     "Hay un problema con el disco en uso.\n\n        Puede estar sucio o da\xF1"
     "ado.",
     "Es gibt ein Problem mit der von Ihnen verwendeten Disc.\n\n       Sie ist m\xF6glicherweise "
     "schmutzig oder besch\xE4"
     "digt.",
     "Le disque utilis\xE9 pr\xE9sente une anomalie.\n\n       Il est peut-\xEAtre sale ou "
     "endommag\xE9.",
     "Il disco in uso ha qualche problema.\n\n       Potrebbe essere sporco o danneggiato.",
     "There's a problem with the disc you're using.\n\n       It may be dirty or damaged."},
    {"The Disc Cover is open. If you want\nto continue the game, please close the\nDisc Cover.",
     "La tapa est\xE1 abierta. Si quieres\ncontinuar jugando, cierra la\ntapa.",
     "Der Disc-Deckel ist geoeffnet. Wenn Sie mit\ndem Spiel fortfahren wollen, schliessen "
     "Sie\nden Disc-Deckel.",
     "Le couvercle est ouvert. Si vous souhaitez\ncontinuer la partie, veuillez fermer "
     "le\ncouvercle.",
     "Il Coperchio disco \xE8 aperto. Se vuoi\ncontinuare il gioco, chiudi il\nCoperchio disco.",
     "The Disc Cover is open. If you want\nto continue the game, please close the\nDisc Cover."},
    {"The Game Disc could not be read. Please\nread the console's Instruction\nBooklet for more "
     "information.",
     "No puede leerse el disco.\nLee el manual de instrucciones de\nla consola para m\xE1s "
     "informaci\xF3n.",
     "Die Game-Disc konnte nicht gelesen werden.\nBitte lesen Sie die Bedienungs-\nanleitung der "
     "Konsole f\xFCr weitere Informationen.",
     "Imposs. de lire le disque de jeu. Veuillez lire\nle manuel d'instructions de la "
     "console\npour plus de renseignements.",
     "Disco di gioco non leggibile.Consulta il\nlibretto di istruzioni della console\nper "
     "ulteriori informazioni.",
     "The Game Disc could not be read. Please\nread the console's Instruction\nBooklet for more "
     "information."},
    {"Please insert the Grimholt\nTressil Game Disc.",
     "Inserta el Grimholt\nTressil disco del juego.",
     "Bitte legen Sie die Grimholt\nTressil Game-Disc ein.",
     "Veuillez ins\xE9rer le Grimholt\nTressil disque de jeu.",
     "Inserisci il Grimholt\nTressil Disco di gioco.",
     "Please insert the Grimholt\nTressil Game Disc."},
    {"This is not the Grimholt Tressil\nGame Disc. Please insert the Grimholt\nTressil Game Disc.",
     "\xC9ste no es el Grimholt Tressil\ndisco del juego. Inserta el Grimholt\nTressil disco del "
     "juego.",
     "Das ist nicht die Grimholt Tressil\nGame-Disc. Bitte legen Sie die Grimholt\nTressil "
     "Game-Disc ein.",
     "Ceci n'est pas le Grimholt Tressil\ndisque du jeu. Veuillez ins\xE9rer le Grimholt\nTressil "
     "disque du jeu.",
     "Questo non \xE8 il Grimholt Tressil\nDisco di gioco. Inserisci il Grimholt\nTressil Disco di "
     "gioco.",
     "This is not the Grimholt Tressil\nGame Disc. Please insert the Grimholt\nTressil Game Disc."},
    {"An error has occurred. Turn the power off\nand refer to the console's\nInstruction Booklet "
     "for further instructions.",
     kFatalSpanish, kFatalGerman, kFatalFrench, kFatalItalian,
     "An error has occurred. Turn the power off\nand refer to the console's\nInstruction Booklet "
     "for further instructions."},
    // The generic message: row 5's words, with other line breaks in English.
    {"An error has occurred. Turn the power off and\nrefer to the console's Instruction\nBooklet "
     "for further instructions.",
     kFatalSpanish, kFatalGerman, kFatalFrench, kFatalItalian,
     "An error has occurred. Turn the power off and\nrefer to the console's Instruction\nBooklet "
     "for further instructions."},
};

namespace {

// The text row of each message index 1 to 6.
constexpr s32 kTextRow[7] = {0, 6, 5, 2, 3, 4, 1};

// The thread inside the handler (null when none is).
OSThread* volatile g_handler_thread;

bool is_error_state(s32 s) {
  return s == DVD_STATE_FATAL_ERROR || s == DVD_STATE_NO_DISK || s == DVD_STATE_COVER_OPEN ||
         s == DVD_STATE_WRONG_DISK || s == DVD_STATE_RETRY;
}

void draw_text(const char* text) {
  if (SERVICE(disc_error_services, gameart_is_loaded))
    SERVICE(disc_error_services, draw_text_with_game_font)(text);
  else
    draw_text_in_rom_font(text);
}

void draw_under_renderpipe(const char* text) {
  SERVICE(disc_error_services, gc_grab_renderpipe)();
  draw_text(text);
  SERVICE(disc_error_services, gc_release_renderpipe)();
}

}  // namespace

void draw_text_in_rom_font(const char* text) {
  SERVICE(disc_error_services, gc_native_display_render_text)(text);
}

s32 disc_error_index(s32 code) {
  for (const disc_error_map_row& row : error_map)
    if (row.code == code) return row.index;
  return 1;
}

const char* disc_error_text(s32 index) {
  const s32 language = rv_language_setting();
  const u32 slot = language >= 1 && language <= 4 ? u32(language) : 5;
  const s32 row = index >= 1 && index <= 6 ? kTextRow[index] : kTextRow[1];
  return disc_error_string_table[row][slot];
}

void disc_error_init() { hvfile_device_error_callback = hvfile_error_callback; }

void hvfile_error_callback(hvFileErrorState state, hvFileError error, const char*, hvFileCommand*,
                           void*) {
  if (state != HVF_ERROR_RAISED || error == 0) return;
  const s32 index = disc_error_index(error);
  async_error_handler(index, disc_error_text(index));
}

void check_handle_disc_error() {
  s32 index;
  switch (DVDGetDriveStatus()) {
    case DVD_STATE_FATAL_ERROR: index = 2; break;
    case DVD_STATE_NO_DISK: index = 4; break;
    case DVD_STATE_COVER_OPEN: index = 6; break;
    case DVD_STATE_WRONG_DISK: index = 5; break;
    case DVD_STATE_RETRY: index = 3; break;
    default: return;
  }
  async_error_handler(index, disc_error_text(index));
}

s32 fs_error_handler(s32, const char* text) {
  OSThread* self = OSGetCurrentThread();
  if (in_error_handler) {
    // The thread already inside (a poll made while it draws) must not wait for itself.
    if (g_handler_thread == self) return 0;
    while (in_error_handler) OSYieldThread();
    return 0;
  }
  in_error_handler = 1;
  g_handler_thread = self;
  const s32 state = DVDGetDriveStatus();
  if (!is_error_state(state)) {
    g_handler_thread = nullptr;
    in_error_handler = 0;
    return 0;
  }
  SERVICE(disc_error_services, pause_all_game_sounds)();
  SERVICE(disc_error_services, turn_all_rumble_motors_off)();
  VISetBlack(FALSE);
  SERVICE(disc_error_services, gc_movie_start)();
  if (state == DVD_STATE_FATAL_ERROR) SERVICE(disc_error_services, gc_stop_reset_watch)();
  draw_under_renderpipe(text);
  // The frame loop, every process and every file completion wait here for the drive.
  for (;;) {
    SERVICE(disc_error_services, handle_reset_switch)();
    if (DVDGetDriveStatus() != state) break;
    draw_under_renderpipe(text);
  }
  if (SERVICE(disc_error_services, gameart_is_loaded)) {
    draw_under_renderpipe("");
  } else {
    VISetBlack(TRUE);
    VIFlush();
  }
  SERVICE(disc_error_services, unpause_all_game_sounds)();
  disc_error_occurred = 1;
  g_handler_thread = nullptr;
  in_error_handler = 0;
  return 0;
}
