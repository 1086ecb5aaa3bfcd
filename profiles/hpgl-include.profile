# The plain HP-GL-like cutter (family 0) with its device description kept in a
# file of its own: (FI:...) names it. Keep the file beside the profile: the
# importer writes its full path into the job, so the profile folder works
# wherever it was installed or copied. (A name with a directory is kept as
# it is; bladerun itself looks for a bare name beside the program, in the
# current directory, in the Windows directory, then on PATH.)
header.description = (FI:hpgl-cutter.dev)
header.penUp = PU
header.penDown = PD
header.separator = ,
header.terminator = ;
header.endOfJob = PU0,0;
header.scaleDivisor = 0.025
header.decimals = 0
header.copies = 1
header.mediaWidth = 60000
