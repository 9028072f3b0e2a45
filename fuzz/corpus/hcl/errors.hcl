a = b.c
f = func(1)
