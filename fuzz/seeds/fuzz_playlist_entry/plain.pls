[playlist]
NumberOfEntries=2
File1=http://127.0.0.1:8000/stream.mp3
Title1=Skipped
File2=http://127.0.0.1:8000
Length2=-1
Version=2
