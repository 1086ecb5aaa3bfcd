# A text-dialect cutter (family 1) that takes the pen-down word once per cut
# and then bare coordinate pairs: D100,200 then 300,400 and so on, in steps of
# 0.1 mm, one command per line.
header.description = H
header.penUp = M
header.penDown = D
header.separator = ,
header.terminator = \r\n
header.scaleDivisor = 0.1
header.decimals = 0
header.copies = 1
header.family1 = 1
header.mediaWidth = 60000
