// placeholder: replaced by the translation table
