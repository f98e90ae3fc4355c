# make_player_profile.py -- writes scr_player_profile.screens, the profile screens' set (paths
# "common/player_profile/..."): run it from this folder after changing the layout
# (python3 make_player_profile.py).
LANGS = ['English-US', 'Spanish', 'German', 'French', 'Italian']
# The key pad's delete, space and end names in each language, as the pad knows them.
KEY_WORDS = {'CHARACTER_DEL': ['DEL', 'SUPR', 'ENTF', 'SUPPR', 'Canc'],
             'CHARACTER_SPC': ['SPC', 'ESP.', 'LEER', 'ESPACE', 'SPZ'],
             'CHARACTER_END': ['END', 'FIN', 'ENDE', 'FIN', 'Fine']}
TEXTS = {
    'PP_CREATE_TITLE': ['Create a profile', 'Crear un perfil', 'Profil anlegen', 'Creer un profil',
                        'Crea un profilo'],
    'PP_NAME_HINT': ['Type a name, then END.  B: quit', 'Escribe un nombre y FIN.  B: salir',
                     'Namen eingeben, dann ENDE.  B: Ende', 'Entrez un nom, puis FIN.  B : quitter',
                     'Scrivi un nome, poi Fine.  B: esci'],
    'PP_CONFIRM': ['Is this name right?  A: yes  B: no', 'Es correcto?  A: si  B: no',
                   'Name richtig?  A: ja  B: nein', 'Ce nom est-il juste ?  A : oui  B : non',
                   'Nome giusto?  A: si  B: no'],
    'PP_ICON': ['Choose an icon.  A: take it  B: quit', 'Elige un icono.  A: tomar  B: salir',
                'Symbol waehlen.  A: nehmen  B: Ende', 'Choisissez une icone.  A : prendre',
                'Scegli un\'icona.  A: prendi  B: esci'],
    'PP_SIGIL': ['Enter a sigil of six buttons.  START clears', 'Introduce un sello de seis botones',
                 'Siegel aus sechs Tasten eingeben', 'Entrez un sceau de six boutons',
                 'Inserisci un sigillo di sei tasti'],
    'PP_SIGIL_AGAIN': ['Enter the sigil again', 'Repite el sello', 'Siegel wiederholen',
                       'Entrez le sceau a nouveau', 'Ripeti il sigillo'],
    'PP_CARD': ['Save on which card?  A: save  B: quit', 'Guardar en que tarjeta?  A: guardar',
                'Auf welcher Karte sichern?  A: sichern', 'Sauver sur quelle carte ?  A : sauver',
                'Salvare su quale card?  A: salva'],
    'PP_DONE': ['The profile is saved.  A: continue', 'Perfil guardado.  A: continuar',
                'Profil gesichert.  A: weiter', 'Profil sauve.  A : continuer',
                'Profilo salvato.  A: continua'],
    'PP_QUIT': ['Quit making the profile?  A: yes  B: no', 'Dejar el perfil?  A: si  B: no',
                'Profil verwerfen?  A: ja  B: nein', 'Abandonner le profil ?  A : oui  B : non',
                'Lasciare il profilo?  A: si  B: no'],
    'PP_VIEW_TITLE': ['Profiles', 'Perfiles', 'Profile', 'Profils', 'Profili'],
    'PP_DELETE_TITLE': ['Delete a profile', 'Borrar un perfil', 'Profil loeschen',
                        'Effacer un profil', 'Cancella un profilo'],
    'PP_VIEW_HINT': ['Left, right: profile  B: back', 'Izquierda, derecha: perfil  B: volver',
                     'Links, rechts: Profil  B: zurueck', 'Gauche, droite : profil  B : retour',
                     'Sinistra, destra: profilo  B: indietro'],
    'PP_DELETE_HINT': ['A: delete this profile  B: back', 'A: borrar este perfil  B: volver',
                       'A: Profil loeschen  B: zurueck', 'A : effacer ce profil  B : retour',
                       'A: cancella il profilo  B: indietro'],
    'PP_LADDERS': ['Ladders finished', 'Torres completadas', 'Leitern beendet', 'Echelles finies',
                   'Scalate finite'],
    'PP_WALLET': ['Wallet', 'Monedero', 'Geldbeutel', 'Bourse', 'Borsellino'],
    'PP_STATS': ['Won / lost', 'Ganados / perdidos', 'Gewonnen / verloren', 'Gagnes / perdus',
                 'Vinte / perse'],
    'PP_TEXT': [' '] * 5,
}
# The keyboard: the ten digits, the letters, then space, delete and end, ten a row.
KEYS = ['NUM_0%d' % n for n in range(10)] + ['CHARACTER_%s' % chr(65 + i) for i in range(26)] + \
       ['CHARACTER_SPC', 'CHARACTER_DEL', 'CHARACTER_END']
COLS = 10
KX, KY, KW, KH, KG = 90, 220, 40, 30, 6


def label(key):
    if key.startswith('NUM_0'):
        return [key[-1]] * 5
    if key in KEY_WORDS:
        return KEY_WORDS[key]
    return [key[-1]] * 5


L = []
o = L.append
o('''# The profile screens' set, a child of the common set (paths "common/player_profile/..."):
# "pp_create_profile", the profile creation: its stages (variable 8148, shown again on event 12201,
# each giving the pad back to the creating player through variable 12111) are the name typed on a
# key pad of 39 keys (each key fires action 0xFF0007 with its name; the name, variable 8145, is
# shown again on event 12200), the name confirmed, the icon chosen from an image list of the 25
# icons (variable 8146), the sigil and its confirmation (the symbols entered, variable 12104, shown
# on event 8106), the card chosen (left and right step the card cursor, variable 8157; the slot
# names of list 12300, the chosen card's name 8113 and space 8183, shown again on event 8119) and
# done; A answers 1 and B answers 2 through variable 12100, and event 8163 opens the quit question
# that 8107 closes. "pp_view_profile": the profile at the cursor (left and right step it, variable
# 12102): the carousel of icons (collection 12302), its name (12104), the ladders finished
# (12103), the wallet (12105 to 12110) and the statistics (matrix 12301), shown again on event
# 8119; B goes back. "pp_delete_profile": the same with A deleting the profile. Written by
# make_player_profile.py; the text form is described in docs/screens.md.
''')
for key, texts in TEXTS.items():
    for lang, t in zip(LANGS, texts):
        o('string %-10s %s "%s"' % (lang, key, t))
for key in KEYS:
    for lang, t in zip(LANGS, label(key)):
        o('string %-10s %s "%s"' % (lang, key, t))


def panel(name, x0, y0, x1, y1, top, bottom, indent='    '):
    o('%spoly %s texture 8X8' % (indent, name))
    o('%s  corner %d %d 0 0 0 color %s' % (indent, x0, y0, top))
    o('%s  corner %d %d 0 0 1 color %s' % (indent, x0, y1, bottom))
    o('%s  corner %d %d 0 1 0 color %s' % (indent, x1, y0, top))
    o('%s  corner %d %d 0 1 1 color %s' % (indent, x1, y1, bottom))
    o('%send' % indent)


def answers(indent, a=True, b=True):
    if a:
        o('%sevent 1010                      # A: accept' % indent)
        o('%s  action 11000 resource 12100 int 0' % indent)
        o('%send' % indent)
    if b:
        o('%sevent 1015                      # B: back' % indent)
        o('%s  action 11000 resource 12100 int 1' % indent)
        o('%send' % indent)


def key_pos(k):
    return KX + (k % COLS) * (KW + KG), KY + (k // COLS) * (KH + KG)


def neighbour(k, d):
    row, col = divmod(k, COLS)
    rows = (len(KEYS) + COLS - 1) // COLS
    def at(r, c):
        n = r * COLS + c
        return n if n < len(KEYS) else None
    if d == 'left':
        c = (col - 1) % COLS
        while at(row, c) is None:
            c = (c - 1) % COLS
        return at(row, c)
    if d == 'right':
        c = (col + 1) % COLS
        return at(row, c) if at(row, c) is not None else at(row, 0)
    step = -1 if d == 'up' else 1
    r = (row + step) % rows
    while at(r, col) is None:
        r = (r + step) % rows
    return at(r, col)


STAGE_FOCUS = {0: 'keys', 1: 'confirm', 2: 'icons', 3: 'sigil', 4: 'sigil', 5: 'cards', 6: 'done'}

# ---- The creation screen
o('')
o('screen pp_create_profile')
o('  object root')
o('    transform')
o('    event 1002                        # opened: the name stage, the first key lit')
o('      action 1000 node keys')
o('      action 1000 node key_0')
o('    end')
o('    event 12201                       # a new stage: its part shown and given the pad')
o('      action 11000 resource 12111 int 0')
for s in range(7):
    o('      action 1002 node stage_%d bool 0' % s)
o('      action 1002 node icons bool 0')
o('      action 1002 node keys bool 0')
o('      action 1002 node sigil bool 0')
for s in range(7):
    o('      action 11001 resource 8148 int 0 int %d do' % s)
    o('        action 1002 node stage_%d bool 1' % s)
    o('        action 1000 node %s' % STAGE_FOCUS[s])
    if s == 0:
        o('        action 1002 node keys bool 1')
        o('        action 2011 node name int 1')
    if s in (3, 4):
        o('        action 1002 node sigil bool 1')
    if s == 2:
        o('        action 1002 node icons bool 1')
    if s == 5:
        o('        action 11000 resource 8157 int -1')
        o('        action 1002 node card_lit_0 bool 1')
        o('        action 1002 node card_lit_1 bool 0')
        o('        action 2011 node card_name int 1')
        o('        action 2011 node card_space int 1')
    o('      end')
o('    end')
o('    event 12200                       # the name changed')
o('      action 2011 node name int 1')
o('    end')
o('    event 8106                        # the sigil entry changed: its symbols shown')
for i in range(6):
    o('      action 1002 node symbol_%d bool 0' % i)
    o('      action 11001 resource 12104 int 2 int %d do' % i)
    o('        action 1002 node symbol_%d bool 1' % i)
    o('      end')
o('    end')
o('    event 8119                        # the cards changed')
o('      action 2011 node card_name int 1')
o('      action 2011 node card_space int 1')
o('      action 2011 node card_list int 0')
o('    end')
o('    event 8163                        # the quit question')
o('      action 1002 node quit_panel bool 1')
o('      action 1000 node quit')
o('    end')
o('    event 8107                        # the question closed: the stage has the pad again')
o('      action 1002 node quit_panel bool 0')
for s in range(7):
    o('      action 11001 resource 8148 int 0 int %d do' % s)
    o('        action 1000 node %s' % STAGE_FOCUS[s])
    o('      end')
o('    end')
panel('panel', 60, 40, 580, 440, '24 36 72 235', '12 18 36 235')
o('    text title key PP_CREATE_TITLE font TITLE_LARGE_FONT at 60 52 box 520 40 color 255 224 128 255 align 1 0')
o('    object name')
o('      control TEXT resource 8145 node name_text')
o('      text name_text key PP_TEXT font TITLE_LARGE_FONT at 120 110 box 400 40 color 255 255 255 255 align 1 0')
o('    end')
# Stage 0: the key pad.
o('    object stage_0')
o('      text stage_0_hint key PP_NAME_HINT font GENERAL_ALT_FONT at 80 170 box 480 28 color 160 160 200 255 align 1 0')
o('    end')
o('    object keys')
o('      control KPAD resource -1 resource -1 resource -1 resource -1 int 10 int 1')
for k, key in enumerate(KEYS):
    x, y = key_pos(k)
    w = KW
    o('      object key_%d' % k)
    o('        control KENT')
    o('        event 1004')
    o('          action 1002 node key_%d_lit bool 1' % k)
    o('        end')
    o('        event 1005')
    o('          action 1002 node key_%d_lit bool 0' % k)
    o('        end')
    for ev, d in [(1006, 'up'), (1025, 'up'), (1007, 'down'), (1027, 'down'), (1008, 'left'),
                  (1028, 'left'), (1009, 'right'), (1026, 'right')]:
        o('        event %d' % ev)
        o('          action 1000 node key_%d' % neighbour(k, d))
        o('        end')
    o('        event 1010                  # A: the key')
    o('          action 16711687 string "%s"' % key)
    o('        end')
    o('        event 1015                  # B: the quit question')
    o('          action 11000 resource 12100 int 1')
    o('        end')
    o('        object key_%d_lit hidden' % k)
    panel('key_%d_bar' % k, x - 2, y - 2, x + w + 2, y + KH + 2, '200 120 32 255', '120 64 16 255',
          '          ')
    o('        end')
    panel('key_%d_cap' % k, x, y, x + w, y + KH, '48 64 112 255', '32 40 80 255', '        ')
    o('        text key_%d_label key %s font GENERAL_ALT_FONT at %d %d box %d %d color 255 255 255 255 align 1 0'
      % (k, key, x, y + 4, w, KH - 4))
    o('      end')
o('    end')
# Stage 1: the name confirmed.
o('    object stage_1 hidden')
o('      text stage_1_hint key PP_CONFIRM font GENERAL_ALT_FONT at 80 170 box 480 28 color 160 160 200 255 align 1 0')
o('    end')
o('    object confirm')
answers('      ')
o('    end')
# Stage 2: the icon.
o('    object stage_2 hidden')
o('      text stage_2_hint key PP_ICON font GENERAL_ALT_FONT at 80 170 box 480 28 color 160 160 200 255 align 1 0')
o('    end')
# The icon list, shown with stage 2.
o('    object icons hidden')
o('      control IMLI int 1 resource 12303 resource 8146 bool 1 bool 0 node icon_slot')
for ev, act, what in [(1008, 2001, 'left: the icon before'), (1028, 2001, ''),
                      (1009, 2000, 'right: the next icon'), (1026, 2000, '')]:
    o(('      event %d' % ev) + ('                    # ' + what if what else ''))
    o('        action %d' % act)
    o('      end')
answers('      ')
o('      poly icon_slot texture 8X8')
o('        corner 296 240 0 0 0')
o('        corner 296 288 0 0 1')
o('        corner 344 240 0 1 0')
o('        corner 344 288 0 1 1')
o('      end')
o('    end')
# Stages 3 and 4: the sigil and its confirmation.
o('    object stage_3 hidden')
o('      text stage_3_hint key PP_SIGIL font GENERAL_ALT_FONT at 80 170 box 480 28 color 160 160 200 255 align 1 0')
o('    end')
o('    object stage_4 hidden')
o('      text stage_4_hint key PP_SIGIL_AGAIN font GENERAL_ALT_FONT at 80 170 box 480 28 color 160 160 200 255 align 1 0')
o('    end')
o('    object sigil hidden')
for i in range(6):
    x = 200 + i * 42
    panel('symbol_%d_box' % i, x, 240, x + 32, 272, '48 64 112 255', '32 40 80 255', '      ')
    o('      object symbol_%d hidden' % i)
    panel('symbol_%d_mark' % i, x + 6, 246, x + 26, 266, '255 224 128 255', '200 160 64 255',
          '        ')
    o('      end')
o('    end')
# Stage 5: the card.
o('    object stage_5 hidden')
o('      text stage_5_hint key PP_CARD font GENERAL_ALT_FONT at 80 170 box 480 28 color 160 160 200 255 align 1 0')
o('      object card_list')
o('        control LIST int 2 resource 12300 resource -1 bool 0 bool 0 bool 0 node card_row_0 node card_row_1')
for i in range(2):
    x = 140 + i * 200
    o('        object card_lit_%d hidden' % i)
    panel('card_bar_%d' % i, x - 4, 216, x + 164, 252, '200 120 32 255', '120 64 16 255',
          '          ')
    o('        end')
    o('        text card_row_%d key PP_TEXT font GENERAL_ALT_FONT at %d 220 box 160 28 color 255 255 255 255 align 1 0'
      % (i, x))
o('      end')
o('      object card_name')
o('        control TEXT resource 8113 node card_name_text')
o('        text card_name_text key PP_TEXT font TITLE_LARGE_FONT at 120 280 box 400 40 color 255 224 128 255 align 1 0')
o('      end')
o('      object card_space')
o('        control TEXT resource 8183 node card_space_text')
o('        text card_space_text key PP_TEXT font GENERAL_ALT_FONT at 120 330 box 400 60 color 255 255 255 255 align 1 0')
o('      end')
o('    end')
o('    object cards')
for ev, step, lit in [(1008, -1, 0), (1028, -1, 0), (1009, 1, 1), (1026, 1, 1)]:
    o('      event %d                      # %s: the card %s' % (ev, 'left' if step < 0 else 'right',
                                                               'before' if step < 0 else 'after'))
    o('        action 11000 resource 8157 int %d' % step)
    o('        action 1002 node card_lit_%d bool 1' % lit)
    o('        action 1002 node card_lit_%d bool 0' % (1 - lit))
    o('        action 2011 node card_name int 1')
    o('        action 2011 node card_space int 1')
    o('      end')
answers('      ')
o('    end')
# Stage 6: done.
o('    object stage_6 hidden')
o('      text stage_6_hint key PP_DONE font GENERAL_ALT_FONT at 80 170 box 480 28 color 160 160 200 255 align 1 0')
o('    end')
o('    object done')
answers('      ', b=False)
o('    end')
# The quit question.
o('    object quit_panel hidden')
panel('quit_box', 120, 300, 520, 380, '96 24 24 245', '48 12 12 245', '      ')
o('      text quit_text key PP_QUIT font GENERAL_ALT_FONT at 130 326 box 380 28 color 255 255 255 255 align 1 0')
o('    end')
o('    object quit')
answers('      ')
o('    end')
o('  end')
o('end')


def view_screen(name, title, hint, delete):
    o('')
    o('screen %s' % name)
    o('  object root')
    o('    transform')
    o('    event 1002                        # opened: the profiles take the pad')
    o('      action 1000 node browser')
    o('    end')
    o('    event 8119                        # the cursor moved or the cards changed')
    o('      action 2011 node carousel int 0')
    o('      action 2011 node profile_name int 1')
    o('      action 2011 node ladders int 1')
    for i in range(6):
        o('      action 2011 node wallet_%d int 1' % i)
    o('      action 2011 node stats int 0')
    o('    end')
    panel('panel', 60, 30, 580, 450, '24 36 72 235', '12 18 36 235')
    o('    text title key %s font TITLE_LARGE_FONT at 60 40 box 520 40 color 255 224 128 255 align 1 0' % title)
    o('    object carousel')
    o('      control IMLI int 7 resource 12302 resource -1 bool 0 bool 0 ' +
      ' '.join('node carousel_%d' % i for i in range(7)))
    for i in range(7):
        x = 296 + (i - 3) * 64
        o('      poly carousel_%d texture 8X8' % i)
        o('        corner %d 90 0 0 0' % x)
        o('        corner %d 138 0 0 1' % x)
        o('        corner %d 90 0 1 0' % (x + 48))
        o('        corner %d 138 0 1 1' % (x + 48))
        o('      end')
    o('    end')
    o('    object profile_name')
    o('      control TEXT resource 12104 node profile_name_text')
    o('      text profile_name_text key PP_TEXT font TITLE_LARGE_FONT at 120 150 box 400 40 color 255 255 255 255 align 1 0')
    o('    end')
    o('    text ladders_label key PP_LADDERS font GENERAL_ALT_FONT at 100 200 box 260 28 color 160 160 200 255 align 0 0')
    o('    object ladders')
    o('      control TEXT resource 12103 node ladders_text')
    o('      text ladders_text key PP_TEXT font GENERAL_ALT_FONT at 380 200 box 160 28 color 255 255 255 255 align 0 0')
    o('    end')
    o('    text wallet_label key PP_WALLET font GENERAL_ALT_FONT at 100 236 box 120 28 color 160 160 200 255 align 0 0')
    for i in range(6):
        o('    object wallet_%d' % i)
        o('      control TEXT resource %d node wallet_%d_text' % (12105 + i, i))
        o('      text wallet_%d_text key PP_TEXT font GENERAL_ALT_FONT at %d 236 box 56 28 color 255 255 255 255 align 1 0'
          % (i, 220 + i * 58))
        o('    end')
    o('    text stats_label key PP_STATS font GENERAL_ALT_FONT at 100 276 box 440 28 color 160 160 200 255 align 1 0')
    o('    object stats')
    o('      control SPSH int 3 int 3 int 3 int 3 resource 12301 resource -1 bool 0 int 0 bool 0 bool 0 ' +
      ' '.join('node stat_%d_%d' % (r, c) for r in range(3) for c in range(3)))
    for r in range(3):
        for c in range(3):
            o('      text stat_%d_%d key PP_TEXT font GENERAL_ALT_FONT at %d %d box 140 28 color 255 255 255 255 align 1 0'
              % (r, c, 100 + c * 150, 310 + r * 32))
    o('    end')
    o('    text hint key %s font GENERAL_ALT_FONT at 80 412 box 480 28 color 160 160 200 255 align 1 0' % hint)
    o('    object browser')
    for ev, step in [(1008, -1), (1028, -1), (1009, 1), (1026, 1)]:
        o('      event %d                      # %s: the profile %s' % (
            ev, 'left' if step < 0 else 'right', 'before' if step < 0 else 'after'))
        o('        action 11000 resource 12102 int %d' % step)
        o('      end')
    answers('      ', a=delete)
    o('    end')
    o('  end')
    o('end')


view_screen('pp_view_profile', 'PP_VIEW_TITLE', 'PP_VIEW_HINT', False)
view_screen('pp_delete_profile', 'PP_DELETE_TITLE', 'PP_DELETE_HINT', True)

with open('scr_player_profile.screens', 'w') as out:
    out.write('\n'.join(L) + '\n')
