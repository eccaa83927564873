[playlist]
File1=C:\\media\\a.mp3
File2=http://10.0.0.2:9000\\x
File3=10.0.0.3:8000/live
