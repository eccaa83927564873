[playlist]
File1=http://host.example:8000