# make_p_select.py -- writes scr_p_select.screens, the player select's screen set, from the grid's
# table: run it from this folder after changing the layout (python3 make_p_select.py).
import os
ids=[12,21,0,4,30,1,3,14,8,23,11,19,6,32,5,10,27,15,25,9,7,22,31,20,24,18,16]
W=9; N=27
def left(k):  return k-1 if k%W else k+W-1
def right(k): return k+1 if k%W!=W-1 else k-W+1
def up(k):    return (k-W)%N
def down(k):  return (k+W)%N
def tex(k):
    c=ids[k]
    return 'HEAD_RANDOM' if c==32 else ('HEAD_C0' if c==0 else 'HEAD_LOCKED')
X0,Y0,S,G=104,150,40,8   # grid origin, cell size, gap
def pos(k): return X0+(k%W)*(S+G), Y0+(k//W)*(S+G)
L=[]
o=L.append
o('''# The player select's set, a child of the common set (paths "common/p_select/p_select" and
# "common/p_select/p_practice"): the grid of 27 heads in three rows of nine, a cursor frame for
# each player, the names under the cursors, and the players' pads. Each player's pad is a focus of
# its own (index 1 for the pad of player 1's port, 2 for player 2's; unowned pads reach index 0,
# player 1's): the directions send the player's cursor to the neighbouring cell (client action
# 8000 with the player and the cell), the game slides it past locked characters and answers with
# event 8100, on which both cursor frames are redrawn from the cells the game keeps (variables
# 8054 and 8055). A confirms (event 600100 or 600101; on the random cell it rolls, action 8031,
# and the character it settles on is confirmed when the game fires 8115 at the player's pad), B
# takes a choice back (8035); in practice the one pad, once its player has chosen, moves and
# confirms player 2's cursor (the opponent), where B takes player 1's choice back, Y leaves for the main menu (5001 with 5). When both have chosen the
# game fires 8167 and the screen closes with the fight chosen (5001 with 0). X opens the arena
# choice where the mode has one (8004; event 600104 or 600105): left and right step variable 8084,
# A keeps the arena (8121), B takes a random one (8122). SELECT, or START on a pad without a SELECT
# button, starts the player's sigil entry (8003), whose pad the game alone hears until the entry
# gives up (8132, 8133) or the profile's load ends (8106 with a state of 7 or more). R1 opens the wager when both players can stake
# (variable 8161): up and down change the kind (8029, 8028), left and right the amount (8027,
# 8026), A takes the stakes (8024), B gives the wager up (8025). Written by make_p_select.py from
# the grid's table; the text form is described in docs/screens.md.
''')
for lang,t in [('English-US','Choose your fighter'),('Spanish','Elige a tu luchador'),('German','Waehle deinen Kaempfer'),('French','Choisis ton combattant'),('Italian','Scegli il tuo lottatore')]:
    o('string %-10s PSEL_TITLE "%s"'%(lang,t))
for lang in ['English-US','Spanish','German','French','Italian']:
    o('string %-10s PSEL_NAME " "'%lang)
for key,t in [('PSEL_ARENA','ARENA'),('PSEL_RANDOM_HINT','B: RANDOM'),('PSEL_CODE','ENTER THE SIGIL'),
              ('PSEL_WAGER','WAGER'),('PSEL_KIND_0','PLATINUM'),('PSEL_KIND_1','ONYX'),
              ('PSEL_KIND_2','SAPPHIRE'),('PSEL_KIND_3','VESSALY'),('PSEL_KIND_4','RUBY'),
              ('PSEL_KIND_5','GOLD')]:
    for lang in ['English-US','Spanish','German','French','Italian']:
        o('string %-10s %s "%s"'%(lang,key,t))
o('')
def box(name, x0, y0, x1, y1, rgba):
    r,g,b,a=rgba
    o('    poly %s texture 8X8'%name)
    for (x,y,u,v) in ((x0,y0,0,0),(x0,y1,0,1),(x1,y0,1,0),(x1,y1,1,1)):
        o('      corner %d %d 0 %d %d color %d %d %d %d'%(x,y,u,v,r,g,b,a))
    o('    end')
def panels():
    # The arena choice: the name of the arena under the arena cursor (variable 8085).
    o('    object arena hidden')
    box('arena_box', 176, 364, 464, 412, (16, 24, 48, 240))
    o('      text arena_title key PSEL_ARENA font GENERAL_ALT_FONT at 176 366 box 288 20 color 255 224 128 255 align 1 0')
    o('      control TEXT resource 8085 node arena_name')
    o('      text arena_name key PSEL_NAME font GENERAL_ALT_FONT at 176 388 box 288 20 color 255 255 255 255 align 1 0')
    o('    end')
    # The sigil entry of each player, while his pad types the symbols.
    for p,x in ((1,96),(2,352)):
        o('    object code%d hidden'%p)
        box('code%d_box'%p, x, 352, x+192, 380, (48, 16, 16, 240))
        o('      text code%d_title key PSEL_CODE font GENERAL_ALT_FONT at %d 356 box 192 20 color 255 255 255 255 align 1 0'%(p,x))
        o('    end')
    # The wager: the kind (variable 8102, index 0 gold down to 5 platinum) and the amount (8165).
    o('    object wager hidden')
    box('wager_box', 208, 150, 432, 250, (16, 40, 24, 240))
    o('      text wager_title key PSEL_WAGER font GENERAL_ALT_FONT at 208 156 box 224 20 color 255 224 128 255 align 1 0')
    for i in range(6):
        o('      text wager_kind_%d key PSEL_KIND_%d font GENERAL_ALT_FONT at 208 184 box 224 20 color 255 255 255 255 align 1 0'%(i,5-i))
    o('      control TEXT resource 8165 node wager_amount')
    o('      text wager_amount key PSEL_NAME font GENERAL_ALT_FONT at 208 212 box 224 20 color 255 255 255 255 align 1 0')
    o('    end')
def show_wager_kind():
    for i in range(6):
        o('        action 1002 node wager_kind_%d bool 0'%i)
    for i in range(6):
        o('        action 11001 resource 8102 int 0 int %d do'%i)
        o('          action 1002 node wager_kind_%d bool 1'%i)
        o('        end')
def side_pads():
    # The pads while a panel holds them: the arena's, the sigil entry's (which hears the pad
    # through the game alone) and the wager's.
    for p in (1,2):
        o('    object arena_pad%d'%p)
        o('      event 1008')
        o('        action 11011 resource 8084 int -1')
        o('      end')
        o('      event 1009')
        o('        action 11011 resource 8084 int 1')
        o('      end')
        o('      event 1010                      # A: this arena')
        o('        action 1032 resource 8121')
        o('        action 1002 node arena bool 0')
        o('        action 1014 int %d node pad%d'%(p,p))
        o('      end')
        o('      event 1015                      # B: a random arena')
        o('        action 1032 resource 8122')
        o('        action 1002 node arena bool 0')
        o('        action 1014 int %d node pad%d'%(p,p))
        o('      end')
        o('    end')
        o('    object code_pad%d'%p)
        o('    end')
        o('    object wager_pad%d'%p)
        o('      event 1006')
        o('        action 8029 int %d'%p)
        o('        action 1032 resource 8119')
        o('      end')
        o('      event 1007')
        o('        action 8028 int %d'%p)
        o('        action 1032 resource 8119')
        o('      end')
        o('      event 1008')
        o('        action 8027 int %d'%p)
        o('      end')
        o('      event 1009')
        o('        action 8026 int %d'%p)
        o('      end')
        o('      event 1010                      # A: the stakes are taken')
        o('        action 8024 int %d'%p)
        o('        action 1002 node wager bool 0')
        o('        action 1014 int %d node pad%d'%(p,p))
        o('      end')
        o('      event 1015                      # B: no wager')
        o('        action 8025 int %d'%p)
        o('        action 1002 node wager bool 0')
        o('        action 1014 int %d node pad%d'%(p,p))
        o('      end')
        o('    end')

def screen(name, path, practice=False):
    o('screen %s'%name)
    o('  object root')
    o('    transform')
    o('    event 1002                        # opened: both pads take their focus')
    o('      action 1000 node pad1')
    o('      action 1014 int 1 node pad1')
    o('      action 1014 int 2 node pad2')
    o('      action 1032 resource 8100')
    o('    end')
    o('    event 8100                        # a cursor moved: both frames redrawn')
    for p,var in ((1,8054),(2,8055)):
        for k in range(N):
            o('      action 1002 node p%d_at_%d bool 0'%(p,k))
        for k in range(N):
            o('      action 11001 resource %d int 0 int %d do'%(var,k))
            o('        action 1002 node p%d_at_%d bool 1'%(p,k))
            o('      end')
    o('    end')
    for p,var in ((1,8105),(2,8108)):
        o('    event %d                        # player %d\'s sigil entry gave up: the pad back'%(8131+p,p))
        o('      action 1002 node code%d bool 0'%p)
        o('      action 1014 int %d node pad%d'%(p,p))
        o('    end')
    o('    event 8106                        # a sigil entry moved on: once loaded or refused, the pad back')
    for p,var in ((1,8105),(2,8108)):
        o('      action 11001 resource %d int 3 int 7 do'%var)
        o('        action 1002 node code%d bool 0'%p)
        o('        action 1014 int %d node pad%d'%(p,p))
        o('      end')
    o('    end')
    o('    event 8119                        # the wager\'s kind changed')
    show_wager_kind()
    o('    end')
    o('    event 8167                        # both chose: the fight')
    o('      action 5001 int 0')
    o('      action 1011 screen "%s"'%path)
    o('    end')
    o('    poly panel texture 8X8            # corners top left, bottom left, top right, bottom right')
    o('      corner 64 60 0 0 0 color 24 36 72 230')
    o('      corner 64 420 0 0 1 color 12 18 36 230')
    o('      corner 576 60 0 1 0 color 24 36 72 230')
    o('      corner 576 420 0 1 1 color 12 18 36 230')
    o('    end')
    o('    text title key PSEL_TITLE font TITLE_LARGE_FONT at 64 80 box 512 40 color 255 224 128 255 align 1 0')
    for k in range(N):
        x,y=pos(k)
        o('    poly cell_%d texture %s'%(k,tex(k)))
        o('      corner %d %d 0 0 0'%(x,y))
        o('      corner %d %d 0 0 1'%(x,y+S))
        o('      corner %d %d 0 1 0'%(x+S,y))
        o('      corner %d %d 0 1 1'%(x+S,y+S))
        o('    end')
    for p,(r,g,b) in ((1,(232,64,48)),(2,(48,120,232))):
        for k in range(N):
            x,y=pos(k)
            d=3 if p==1 else 6
            o('    object p%d_at_%d hidden'%(p,k))
            # a frame: four thin bars
            for i,(a,bb,c,dd) in enumerate([(x-d,y-d,x+S+d,y-d+3),(x-d,y+S+d-3,x+S+d,y+S+d),(x-d,y-d,x-d+3,y+S+d),(x+S+d-3,y-d,x+S+d,y+S+d)]):
                o('      poly p%d_at_%d_%d texture 8X8'%(p,k,i))
                o('        corner %d %d 0 0 0 color %d %d %d 255'%(a,bb,r,g,b))
                o('        corner %d %d 0 0 1 color %d %d %d 255'%(a,dd,r,g,b))
                o('        corner %d %d 0 1 0 color %d %d %d 255'%(c,bb,r,g,b))
                o('        corner %d %d 0 1 1 color %d %d %d 255'%(c,dd,r,g,b))
                o('      end')
            o('    end')
    for p,var,x in ((1,8052,96),(2,8053,352)):
        o('    object name%d                     # the name under player %d\'s cursor'%(p,p))
        o('      control TEXT resource %d node name%d_text'%(var,p))
        o('      text name%d_text key PSEL_NAME font GENERAL_ALT_FONT at %d 320 box 192 32 color 255 255 255 255 align 1 0'%(p,x))
        o('    end')
    panels()
    side_pads()
    for p,var,ev in ((1,8054,600100),(2,8055,600101)):
        o('    object pad%d                      # player %d\'s pad'%(p,p))
        # The cell is asked of the game once: each question after the first is the "else" of
        # the one before, so that a move made by one does not satisfy the next.
        for evs,f in (((1008,),left),((1009,),right),((1006,),up),((1007,),down)):
            for e in evs:
                o('      event %d'%e)
                def chain(k, ind):
                    o(ind+'action 11001 resource %d int 0 int %d do'%(var,k))
                    o(ind+'  action 8000 int %d int %d'%(p,f(k)))
                    o(ind+'end')
                    if k+1<N:
                        o(ind+'action 1065 do')
                        chain(k+1, ind+'  ')
                        o(ind+'end')
                chain(0, '        ')
                o('      end')
        # In practice the one pad chooses both: once player 1 has chosen it takes player 2's cursor
        # (the opponent), and B there gives it back to player 1's choice.
        hand_over = practice and p==1
        o('      event 1010                      # A: the choice, or the random roll on the random cell')
        o('        action 8036 int %d do'%p)
        o('          action 8031 int %d'%p)
        o('        end')
        o('        action 11001 resource %d int 1 int 13 do'%var)
        o('          action 1032 resource %d'%ev)
        if hand_over:
            o('          action 1014 int 1 node pad2')
        o('        end')
        o('      end')
        o('      event 8115                      # the random roll settled: its character is the choice')
        o('        action 11001 resource %d int 1 int 13 do'%var)
        o('          action 1032 resource %d'%ev)
        if hand_over:
            o('          action 1014 int 1 node pad2')
        o('        end')
        o('      end')
        o('      event 1015                      # B: the choice taken back')
        if practice and p==2:
            o('        action 8035 int 1')
            o('        action 1014 int 1 node pad1')
        else:
            o('        action 8035 int %d'%p)
        o('      end')
        o('      event 1014                      # X: the arena choice, where the mode has one')
        o('        action 8004 int %d do'%p)
        o('          action 1032 resource %d'%(600103+p))
        o('          action 1002 node arena bool 1')
        o('          action 1014 int %d node arena_pad%d'%(p,p))
        o('        end')
        o('      end')
        # SELECT, or START on a pad that has no SELECT button: the sigil of a profile.
        for event, button in ((1012, 'SELECT'), (1013, 'START')):
            o('      event %d                      # %s: the sigil of a profile'%(event, button))
            o('        action 8003 int %d'%p)
            o('        action 1002 node code%d bool 1'%p)
            o('        action 1014 int %d node code_pad%d'%(p,p))
            o('      end')
        o('      event 1018                      # R1: the wager, when both can stake')
        o('        action 11001 resource 8161 int 0 int 1 do')
        o('          action 1002 node wager bool 1')
        show_wager_kind()
        o('          action 1014 int %d node wager_pad%d'%(p,p))
        o('        end')
        o('      end')
        o('      event 1011                      # Y: back to the main menu')
        o('        action 5001 int 5')
        o('        action 1011 screen "%s"'%path)
        o('      end')
        o('    end')
    o('  end')
    o('end')
    o('')
screen('p_select','common/p_select/p_select')
screen('p_practice','common/p_select/p_practice',True)
open(os.path.join(os.path.dirname(os.path.abspath(__file__)),'scr_p_select.screens'),'w').write('\n'.join(L))
