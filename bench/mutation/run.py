#!/usr/bin/env python3
# Measures the suite by planting small bugs: applies each mutant of
# mutants.py (one replacement in one product file) in a scratch copy of the
# tree, rebuilds it with ninja, runs the tests that cover the file's folder
# with ctest and records killed, survived or notbuilt in a JSON file; the
# file is restored after each mutant. Several copies run side by side.
#
#   for n in 1 2 3 4; do
#     mkdir /tmp/mutrun$n && git ls-files -z | xargs -0 cp --parents -t /tmp/mutrun$n
#     (cd /tmp/mutrun$n && cmake --preset default \
#        -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF && cmake --build --preset default)
#   done
#   MUTCOPIES=/tmp/mutrun1,/tmp/mutrun2,/tmp/mutrun3,/tmp/mutrun4 \
#     bench/mutation/run.py results.json [id,id,...]
#
# For a file of examples/vga (the flow's scripts, mutants_flow.py) the
# fast labels run first (flowlogic and fit, and the flash flow's quick
# refusals); with FPGA=1 a mutant they leave alive then meets a few fpga
# tests chosen for its file, by name, each under a deadline. FPGA=only
# runs that second stage alone (on the survivors of a fast run, named).
#
# Results already in results.json are kept and not run again. Without
# FULL=1 the fault table runs for three of its eight kinds only, to save
# time; the survivors are worth running again with FULL=1. A test that is
# killed may leave its tool running: end those by their process ids.
import os, sys, subprocess, threading, queue, json, time
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mutants import M as CORE
from mutants_flow import M as FLOW
M = CORE + FLOW
# The fpga tests a flow mutant that the fast labels miss meets, by file.
FPGATESTS = {
    'common.sh': 'Fpga.TheFlowRefusesWhatCannotWork|Timing.TheResultFolderIsTheOneNamed',
    'flow.sh': 'Fpga.TheFlowRefusesWhatCannotWork|Fpga.TheBasys3DesignsMapTheirRomsOntoBlockRam',
    'flowargs.sh': 'Fpga.TheFlowRefusesWhatCannotWork|Boards.TheFlowPlacesForThePartOnTheBoard|Indexed.TheFlowRefusesABadColourCount',
    'flowfit.sh': 'Fpga.TheFlowRefusesWhatCannotWork|Indexed.APictureTooLargeForTheBoardIsRefused',
    'fit.sh': 'Swap.APictureOfAnySizeOrAspect|Indexed.APictureTooLargeForTheBoardIsRefused',
    'flowice40.sh': 'Timing.AMissedClockIsTriedOnOtherSeeds',
    'flowsynth.sh': 'Fpga.TheSwapPutsTheNewPictureInTheRoutedDesign|Fpga.TheBasys3DesignsMapTheirRomsOntoBlockRam',
    'flowbasys3.sh': 'Fpga.TheBasys3DesignsMapTheirRomsOntoBlockRam',
    'flowsim.sh': 'Fpga.TheBasys3PreviewIsTheBoardDesign|Indexed.ThePreviewAndTheVivadoScriptTakeThePalette',
    'fittable.sh': 'Fpga.TheFitTableRunsWithARelativeToolFolder',
    'swap.sh': 'Swap.|Fpga.AFailedSwapSaysWhy',
    'swapwords.sh': 'Fpga.TheSwapPutsTheNewPictureInTheRoutedDesign|Swap.EachFailureSaysError',
    'readmem.awk': 'Readmem.|Fpga.TheSwapPutsTheNewPictureInTheRoutedDesign',
    'flash.sh': 'Flash.ASizePastTheModeIsRefused',
    'flashpicture.sh': 'Flash.ASizePastTheModeIsRefused',
    'flashimage.sh': 'Flash.ASizePastTheModeIsRefused',
}
def ctest(root, args, timeout=900):
    t = subprocess.run(['ctest', '--test-dir', f'{root}/build/default', '-j3',
        '--timeout', '60', '--stop-on-failure'] + args,
        capture_output=True, timeout=timeout, text=True)
    if t.returncode == 0: return 'survived'
    fl = [l for l in t.stdout.splitlines() if '***' in l or l.rstrip().endswith('sec') and ' Failed ' in l]
    return 'killed ' + (fl[0].split(':',1)[-1].strip()[:90] if fl else '')
def flowrun(root, f):
    # The scripts are not built: the tests read them from the tree.
    stage = os.environ.get('FPGA', '')
    name = os.path.basename(f)
    r = 'survived'
    if stage != 'only':
        r = ctest(root, ['-L', 'flowlogic|fit'])
        if r == 'survived' and name.startswith('flash'):
            r = ctest(root, ['-R', '^FlashModel\\.'])
    if r == 'survived' and stage and name in FPGATESTS:
        sel = '^(' + FPGATESTS[name].replace('.', '\\.') + ')'
        r = ctest(root, ['-R', sel, '--timeout', '300'], 1500)
        if r != 'survived': r = 'fpga ' + r
    return r
only = set(sys.argv[2].split(',')) if len(sys.argv) > 2 else None
out = sys.argv[1]
copies = [c for c in os.environ.get('MUTCOPIES', '').split(',') if c]
if not copies: sys.exit('MUTCOPIES names no scratch copy')
done = json.load(open(out)) if os.path.exists(out) else {}
q = queue.Queue()
for m in M:
    if (only is None or m[0] in only) and m[0] not in done: q.put(m)
# The tests of each copy run this many at once (MUTJOBS, 3 when unset):
# on a shared machine, copies times jobs stays within what it may take.
JOBS = os.environ.get('MUTJOBS', '3')
IOTARGETS = ['pixmono', 'pixeltriad', 'pixmem', 'pixraw', 'drawsample',
             'faultshim', 'interruptshim', 'commitshim', 'clitests',
             'commitsignaltests', 'committargettests', 'commitjournaltests',
             'committrusttests', 'commitedgetests', 'interruptedtests',
             'failedoutputtests', 'committests']
IOTESTS = '^(Cli|Commit|Folderof|Durable|FailedOutput|InterruptedIo|Tools/Faults)'
lock = threading.Lock()
res = json.load(open(out)) if __import__('os').path.exists(out) else {}
def work(root):
    while True:
        try: mid, f, old, new = q.get_nowait()
        except queue.Empty: return
        old = old.rstrip('@')
        path = f'{root}/{f}'
        text = open(path).read()
        if old not in text:
            r = 'nomatch'
        else:
            open(path, 'w').write(text.replace(old, new, 1))
            t0 = time.time()
            try:
              if f.startswith('examples/vga/'):
                r = flowrun(root, f)
              else:
                # io/'s mutants rebuild the tools and the commit's test
                # binaries alone, and run those tests alone.
                targets = IOTARGETS if f.startswith('io/') else []
                b = subprocess.run(['ninja', '-C', f'{root}/build/default', '-j3'] + targets,
                                   capture_output=True, timeout=400)
                if b.returncode != 0: r = 'notbuilt'
                else:
                    full = os.environ.get('FULL') == '1'
                    sel = ['-LE', 'fpga|windows|package|memcheck|vhdl'] + ([] if full else ['-E', 'Faults.*/(.*_fresh|pixeltriad8)$'])
                    if f.startswith('io/'): sel += ['-R', IOTESTS]
                    elif f.startswith('pixmem/'): sel += ['-R', '^(Pixmem|InterruptedIo|FailedOutput\.APixmem)']
                    elif f.startswith('pixraw/'):
                        # The fit table's tests carry the fpga label but build nothing.
                        sel = ['-LE', 'windows|package|memcheck|vhdl', '-R',
                               '^(Pixraw|Edges|Limits|Palette|Histogram|Mapper|Screen|Mixer|Quantise|InterruptedIo|FailedOutput|Fpga\\.TheFit)']
                    elif f.startswith('core/'): sel = ['-LE', 'fpga|windows|package|memcheck', '-E', '^(Pixraw|Edges|Palette|Histogram|Mapper|Pixmem|Durable)']
                    t = subprocess.run(['ctest', '--test-dir', f'{root}/build/default', '-j' + JOBS,
                        '--timeout', '60', '--stop-on-failure'] + sel,
                        capture_output=True, timeout=900, text=True)
                    r = 'survived' if t.returncode == 0 else 'killed'
                    if r == 'killed':
                        fl = [l for l in t.stdout.splitlines() if '***' in l or l.rstrip().endswith('sec') and ' Failed ' in l]
                        r += ' ' + (fl[0].split(':',1)[-1].strip()[:90] if fl else '')
            except subprocess.TimeoutExpired:
                r = 'killed timeout'
            open(path, 'w').write(text)
            r += f' ({time.time()-t0:.0f}s)'
        with lock:
            res[mid] = r
            print(mid, f, r, flush=True)
            json.dump(res, open(out, 'w'), indent=1)
ts = [threading.Thread(target=work, args=(c,)) for c in copies]
for t in ts: t.start()
for t in ts: t.join()
# rebuild clean
for c in copies: subprocess.run(['ninja', '-C', f'{c}/build/default', '-j3'], capture_output=True)
