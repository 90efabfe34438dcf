// Stands for the app's header that the planted page file reaches by its bare name.
#pragma once
