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
# 8054 and 8055). A confirms (event 600100 or 600101; on the random cell it rolls, action 8031), B
# takes a choice back (8035), Y leaves for the main menu (5001 with 5). When both have chosen the
# game fires 8167 and the screen closes with the fight chosen (5001 with 0). Written by
# make_p_select.py from the grid's table; the text form is described in docs/screens.md.
''')
for lang,t in [('English-US','Choose your fighter'),('Spanish','Elige a tu luchador'),('German','Waehle deinen Kaempfer'),('French','Choisis ton combattant'),('Italian','Scegli il tuo lottatore')]:
    o('string %-10s PSEL_TITLE "%s"'%(lang,t))
for lang in ['English-US','Spanish','German','French','Italian']:
    o('string %-10s PSEL_NAME " "'%lang)
o('')
def screen(name, path):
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
    for p,var,ev in ((1,8054,600100),(2,8055,600101)):
        o('    object pad%d                      # player %d\'s pad'%(p,p))
        for evs,f in (((1008,),left),((1009,),right),((1006,),up),((1007,),down)):
            for e in evs:
                o('      event %d'%e)
                for k in range(N):
                    o('        action 11001 resource %d int 0 int %d do'%(var,k))
                    o('          action 8000 int %d int %d'%(p,f(k)))
                    o('        end')
                o('      end')
        o('      event 1010                      # A: the choice, or the random roll on the random cell')
        o('        action 8036 int %d do'%p)
        o('          action 8031 int %d'%p)
        o('        end')
        o('        action 11001 resource %d int 1 int 13 do'%var)
        o('          action 1032 resource %d'%ev)
        o('        end')
        o('      end')
        o('      event 1015                      # B: the choice taken back')
        o('        action 8035 int %d'%p)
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
screen('p_practice','common/p_select/p_practice')
open(os.path.join(os.path.dirname(os.path.abspath(__file__)),'scr_p_select.screens'),'w').write('\n'.join(L))
