[playlist]
file1=http://radio.example.net:8080/
Title1=Radio
