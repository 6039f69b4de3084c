#!/usr/bin/env python3
"""A hole in the scan of an arithmetic-coded JPEG of one scan: how often
pixraw accepts it. 40 plasma pictures drawn by ImageMagick and the photos
of python3-skimage's data folder, at 320 x 240, `cjpeg -arithmetic
-quality 85`; 100 or 1000 bytes taken out at a quarter, half and three
quarters of the scan, its end marker kept.

    python3 bench/jpeg_holes.py PIXRAW FOLDER
"""
import os
import subprocess
import sys

P = os.path.abspath(sys.argv[1])
os.makedirs(sys.argv[2], exist_ok=True)
os.chdir(sys.argv[2])
def scanrange(b):
    i=b.find(b'\xff\xda'); n=int.from_bytes(b[i+2:i+4],'big'); s=i+2+n
    e=b.rfind(b'\xff\xd9'); return s,e
res={}
pics=[]
for seed in range(40): pics.append(('plasma%d'%seed, ['convert','-seed',str(seed),'-size','320x240','plasma:fractal']))
D='/usr/lib/python3/dist-packages/skimage/data'
for f in ['astronaut.png','chelsea.png','coffee.png','rocket.jpg','motorcycle_left.png','hubble_deep_field.jpg','retina.jpg','ihc.png','color.png','camera.png','moon.png','page.png','text.png','horse.png','coins.png','brick.png','grass.png','gravel.png','logo.png']:
    if os.path.exists(D+'/'+f): pics.append((f,['convert',D+'/'+f+'[0]','-resize','320x240']))
for name,cmd in pics:
    subprocess.run(cmd+['-depth','8','-type','TrueColor','p.ppm'],check=True,stderr=subprocess.DEVNULL)
    subprocess.run('cjpeg -arithmetic -quality 85 p.ppm > p.jpg',shell=True,check=True)
    b=open('p.jpg','rb').read(); s,e=scanrange(b)
    for where in (0.25,0.5,0.75):
        for size in (100,1000):
            if e-s < size*3: continue
            at=s+int((e-s)*where)
            c=b[:at]+b[at+size:]
            open('c.jpg','wb').write(c)
            r=subprocess.run([P,'-c','-o','o','c.jpg'],capture_output=True,text=True)
            ok=r.returncode==0
            res.setdefault((where,size),[]).append((name,ok))
for k,v in sorted(res.items()):
    acc=[n for n,ok in v if ok]
    print(k,'accepted %d of %d'%(len(acc),len(v)),acc[:12])
