// Start-up of the object-services library (grows with the module object).
