// placeholder: replaced by the translation layer
